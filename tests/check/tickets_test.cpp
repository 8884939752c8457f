/*
 * Tests for reading title IDs and ticket state from package containers: ticket file names, ticket
 * bytes, content-meta XML and version tags in file names. Container cases write a small image with
 * testing::pfs0 and reopen it with open_container. They then pass its entries together with the
 * path, so the functions under test get the file as well as the listing. Each table case carries
 * its name or input into the failure message.
 */
#include "check/content_meta.h"
#include "check/number_text.h"
#include "check/tickets.h"
#include "common/text.h"
#include "support/dump_images.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::ImageEntry;

// kApp | 0x800 gives the second ID used throughout these tables, 0x0100A5E00B31C800.
constexpr uint64_t kApp = 0x0100A5E00B31C000;

// Builds entries that carry only a name, with both numeric fields zero, for functions that judge
// entries by name alone.
std::vector<ContainerEntry> named(std::initializer_list<std::string> names) {
    std::vector<ContainerEntry> entries;
    for (const auto& name : names) entries.push_back({name, 0, 0});
    return entries;
}

// Only the first 16 characters of the stem are parsed as hex. The 32-character second stem
// therefore gives 0x0100a5e00b31c800, while a 'g' among those 16 drops the name. The '+' is taken
// by the hex parse, so "+100a5e00b31c800" gives 0x100a5e00b31c800.
TEST(Tickets, TitleIdsFromNames) {
    const auto ids = ticket_title_ids(named({
        testing::rights_id(kApp) + ".tik",  // upper-case stem is lower-cased first
        "0100a5e00b31c800000000000000000b.tik",
        testing::rights_id(kApp) + ".TIK",  // the suffix is case-sensitive
        "0100a5e00b31c80.tik",              // 15 characters
        "0100a5e00b31c80g0000.tik",
        "+100a5e00b31c800.tik",             // the sign counts as one of the 16
        ".tik",
        "tik",
        "0100a5e00b31c800",
        testing::rights_id(kApp) + ".tik",  // duplicates kept
    }));
    // Results keep the order of the entries they came from.
    EXPECT_EQ(ids, (std::vector<uint64_t>{kApp, kApp | 0x800, 0x100a5e00b31c800, kApp}));
}

// Signatures 0x10000 to 0x10005 with a zero second argument need no key. A non-zero second
// argument, an unknown signature or too few bytes all need one.
TEST(Tickets, WhichNeedATitleKey) {
    std::string short_10004 = testing::ticket(0x10004, 0);
    short_10004.resize(100);
    struct Case { std::string name; std::string bytes; bool needs; };
    // The length bound lies at 0x140 + 0x170 = 688 bytes: the ticket cut to 687 bytes still needs
    // a key and the one cut to 688 does not. Both cases must move together if that bound changes.
    const Case cases[] = {
        {"common 0x10000", testing::ticket(0x10000, 0), false},
        {"common 0x10001", testing::ticket(0x10001, 0), false},
        {"common 0x10002", testing::ticket(0x10002, 0), false},
        {"common 0x10003", testing::ticket(0x10003, 0), false},
        {"common 0x10004", testing::ticket(0x10004, 0), false},
        {"common 0x10005", testing::ticket(0x10005, 0), false},
        {"personal", testing::ticket(0x10004, 1), true},
        {"personal 0x10002", testing::ticket(0x10002, 0x80), true},
        {"unknown signature", testing::ticket(0x20000, 0), true},
        {"short", short_10004, true},
        {"just short", testing::ticket(0x10004, 0).substr(0, 0x140 + 0x16F), true},
        {"just enough", testing::ticket(0x10004, 0).substr(0, 0x140 + 0x170), false},
        {"tiny", "\x04\x00\x01", true},
        {"empty", "", true},
    };
    // Each case is named in its failure message, since several share the same bytes.
    for (const auto& c : cases) EXPECT_EQ(ticket_needs_title_key(c.bytes), c.needs) << c.name;
}

// Personal tickets under a .tik name are listed, and so are entries that cannot be judged: 5000
// zero bytes, or an entry running past the end of the file. The common ticket is left out, and so
// is a personal ticket under a name without .tik.
TEST(Tickets, PersonalisedTicketsOfAContainer) {
    testing::TempDir dir;
    const std::string path = dir / "t.nsp";
    const std::string common = testing::rights_id(kApp, 1);
    const std::string personal = testing::rights_id(kApp, 2);
    const std::string oversized = testing::rights_id(kApp, 3);
    const std::string past_end = testing::rights_id(kApp, 4);
    testing::write_file(path, testing::pfs0({
        {common + ".tik", testing::ticket(0x10004, 0)},
        {personal + ".tik", testing::ticket(0x10004, 1)},
        {oversized + ".tik", std::string(5000, '\0')},
        {past_end + ".tik", "", 0x200},
        {"x.cnmt.xml", testing::ticket(0x10004, 1)},
    }));
    const auto container = open_container(path);
    ASSERT_TRUE(container);
    // Stems come back lower-cased and in entry order.
    const auto tickets = personalised_tickets(container->entries, path);
    EXPECT_EQ(tickets, (std::vector<std::string>{ascii_lower(personal), ascii_lower(oversized),
                                                 ascii_lower(past_end)}));
}

// The text is lower-cased and the first "<id>0x" is found. Exactly the 16 characters after it must
// all be hex digits. No closing tag is needed, while fewer than 16 characters, a non-hex letter or
// a non-ASCII byte give none.
TEST(ContentMeta, TitleIdFromTheIdElement) {
    struct Case { std::string xml; std::optional<uint64_t> id; };
    const Case cases[] = {
        {testing::cnmt_xml("0x0100a5e00b31c800"), kApp | 0x800},
        {"<ID>0X0100A5E00B31C000</ID>", kApp},  // matched on the lower-cased text
        {testing::cnmt_xml("0100a5e00b31c800"), std::nullopt},  // no 0x
        {"<id>0x0100a5e00b31c80", std::nullopt},                // 15 characters left
        {"<id>0x0100a5e00b31c80z</id>", std::nullopt},
        {"<id>0x0100a5e00b31c80\xC3\xA9</id>", std::nullopt},
        {"<id>0x0100a5e00b31c800<id>0x0100a5e00b31c000", kApp | 0x800},  // the first one
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cnmt_title_id(c.xml), c.id) << c.xml;
}

// Only names ending in lower-case ".cnmt.xml" are read. Entries over 64 KiB or running past the
// file end are skipped without error, so six entries give three IDs from a, e and f, in that
// order.
TEST(ContentMeta, MetadataEntriesOfAContainer) {
    testing::TempDir dir;
    const std::string path = dir / "m.nsp";
    testing::write_file(path, testing::pfs0({
        {"a.cnmt.xml", testing::cnmt_xml("0x0100A5E00B31C000")},
        {"b.CNMT.XML", testing::cnmt_xml("0x0100A5E00B31C800")},  // suffix is case-sensitive
        {"c.cnmt.xml", testing::cnmt_xml("0x0100A5E00B31C800") + std::string(0x10000, ' ')},  // over 64 KiB
        {"d.cnmt.xml", "", 64},  // past the end of the file
        {"e.cnmt.xml", testing::cnmt_xml("0x0100A5E00B31C800")},
        {"f.cnmt.xml", testing::cnmt_xml("0x0100A5E00B31C000")},
    }));
    const auto container = open_container(path);
    ASSERT_TRUE(container);
    EXPECT_EQ(cnmt_title_ids(container->entries, path), (std::vector<uint64_t>{kApp, kApp | 0x800, kApp}));
}

// Only the last path component is judged, and its first bracketed tag decides. An ID tag is judged
// against kApp before any version tag. For "[vN]" the result is base for zero and update
// otherwise, even for a number too large for 64 bits. An empty number, an unclosed bracket or no
// tag gives unknown, as does a last component of ".." or none at all. An invalid byte before the
// tag does not stop it being found.
TEST(UpdateKind, FromTheFileName) {
    struct Case { std::string path; UpdateKind kind; };
    const Case cases[] = {
        {"/d/Orvexia [0100a5e00b31c800][v0].nsp", UpdateKind::update},
        {"/d/ORVEXIA [0100A5E00B31C800][v0].nsp", UpdateKind::update},
        {"/d/Orvexia [0100A5E00B31C000][v65536].nsp", UpdateKind::base},  // the ID is looked at first
        {"/d/Orvexia [v0].nsp", UpdateKind::base},
        {"/d/Orvexia [V000].nsp", UpdateKind::base},
        {"/d/Orvexia [v12].nsp", UpdateKind::update},
        {"/d/Orvexia [v99999999999999999999999].nsp", UpdateKind::update},
        {"/d/Orvexia [v].nsp", UpdateKind::unknown},
        {"/d/Orvexia [v0.nsp", UpdateKind::unknown},
        {"/d/Orvexia [v0", UpdateKind::unknown},
        {"/d/Orvexia.nsp", UpdateKind::unknown},
        {"/d/[v1] [v0].nsp", UpdateKind::update},  // the first tag
        {"/d/[v0]/game.nsp", UpdateKind::unknown},  // only the last name counts
        {"", UpdateKind::unknown},
        {"/", UpdateKind::unknown},
        {"/d/[v0]/..", UpdateKind::unknown},
        {"/d/\xFF[v0].nsp", UpdateKind::base},
    };
    for (const auto& c : cases) EXPECT_EQ(update_kind_from_name(c.path, kApp), c.kind) << c.path;
}

}  // namespace
}  // namespace orvex
