// Writes the seed corpus of the fuzz targets into <folder>/{container,ticket,metadata}.
#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace orvex::testing;

// Seeds are files under the given folder, grouped by fuzz target, one subfolder each.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    constexpr uint64_t kApp = 0x0100A5E00B31C000;
    // The rights_id text of kApp with 1, plus ".tik", serves as a ticket entry name.
    const std::string personal = rights_id(kApp, 1) + ".tik";
    // One set of entries feeds both the NSP and the XCI seeds, so each container kind carries the
    // same tickets, metadata and content.
    const std::vector<ImageEntry> game = {
        {personal, ticket(0x10000, 1)},
        {rights_id(kApp | 0x800) + ".tik", ticket(0x10004, 0)},
        {"a.cnmt.xml", cnmt_xml("0x0100a5e00b31c000")},
        {"meta.cnmt.nca", nca("meta")},
        {"content.nca", nca("body")},
    };
    write_file(out / "container/nsp", pfs0(game));
    write_file(out / "container/nsp-empty", pfs0({}));
    write_file(out / "container/xci", xci_with_game(game));
    write_file(out / "container/xci-extra-area", xci_with_game(game, true));
    // The partitions here are all empty, and none is named as a game partition.
    write_file(out / "container/xci-no-game", xci({{"update", hfs0({})}, {"normal", hfs0({})}}));

    // Each type gets type & 1 as its second argument: odd types get 1, even ones 0.
    for (const uint32_t type : {0x10000u, 0x10001u, 0x10002u, 0x10003u, 0x10004u, 0x10005u})
        write_file(out / ("ticket/" + std::to_string(type)), ticket(type, type & 1));
    write_file(out / "ticket/name-update", "Orvexia [0100A5E00B31C800][v65536].nsp");
    write_file(out / "ticket/name-tag", "Orvexia [v0].nsp");
    write_file(out / "ticket/rights-id", rights_id(kApp));

    // The application seed uses a lower-case id, and "upper" writes the ID with an upper-case 0X
    // prefix.
    write_file(out / "metadata/application", cnmt_xml("0x0100a5e00b31c000"));
    write_file(out / "metadata/upper", "<ID>0X0100A5E00B31C800</ID>");
    return 0;
}
