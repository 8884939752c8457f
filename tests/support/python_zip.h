#pragma once
// Reads a ZIP archive back with python3's zipfile module, an independent reader.
#include "system/child_process.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>

#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvex::testing {

// Writes a zip with python3's zipfile: each entry is a name and its text.
inline void write_zip_with_python(const std::filesystem::path& zip,
                                  const std::vector<std::pair<std::string, std::string>>& entries) {
    TempDir scratch;
    std::string script = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
    for (const auto& [name, text] : entries)
        script += "    z.writestr(" + nlohmann::json(name).dump() + ", " + nlohmann::json(text).dump() + ")\n";
    write_file(scratch / "make_zip.py", script);
    auto ran = collect_output(system_command("python3").arg((scratch / "make_zip.py").string()).arg(zip.string()));
    if (!ran || !ran->status.success()) throw std::runtime_error("python3 could not write " + zip.string());
}

// {"bad": testzip()'s answer, "entries": [{"name", "method", "crc", "data" (latin-1 text of the bytes)}]}
inline nlohmann::json read_zip_with_python(const std::filesystem::path& zip) {
    TempDir scratch;
    const auto script = scratch / "read.py";
    write_file(script,
               "import json, sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1]) as z:\n"
               "    out = {'bad': z.testzip(), 'entries': []}\n"
               "    for info in z.infolist():\n"
               "        out['entries'].append({'name': info.filename, 'method': info.compress_type,\n"
               "                               'crc': info.CRC, 'data': z.read(info).decode('latin-1')})\n"
               "print(json.dumps(out))\n");
    auto ran = collect_output(system_command("python3").arg(script.string()).arg(zip.string()));
    if (!ran) return nullptr;
    return nlohmann::json::parse(ran->out, nullptr, false);
}

// Turns the latin-1 text python gave back into the original bytes.
inline std::string latin1_bytes(const std::string& utf8) {
    std::string bytes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) bytes += static_cast<char>(c);
        else bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
    return bytes;
}

}  // namespace orvex::testing
