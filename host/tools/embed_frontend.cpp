// Build step: turns the built page folder into one blob of file contents and a C++ table over it.
//
//   quenlark-embed-frontend <page folder> <table.cpp> <blob.bin>
//
// The blob is pulled into the object file with .incbin, so compiling the table stays fast whatever
// the size of the page.
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;  // relative, "/" between folders
  fs::path source;
  std::string data;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> last_modified;
  std::optional<std::uint64_t> created;
};

std::string sha256_initializer(const std::string& data) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()),
                    static_cast<gssize>(data.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  std::string out = "{";
  char byte[8];
  for (gsize i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "0x%02x,", digest[i]);
    out += byte;
  }
  out += "}";
  return out;
}

// A C++ string literal that holds exactly these bytes.
std::string cpp_literal(const std::string& text) {
  std::string out = "\"";
  char escape[8];
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c > 0x7e) {
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The same bytes as a string inside assembler source, itself inside a C++ literal.
std::string asm_path(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string optional_initializer(const std::optional<std::uint64_t>& value) {
  return value ? std::to_string(*value) + "ULL" : std::string("std::nullopt");
}

void read_times(Entry& entry) {
#ifdef __linux__
  struct statx info {};
  if (statx(AT_FDCWD, entry.source.c_str(), 0, STATX_MTIME | STATX_BTIME, &info) == 0) {
    if ((info.stx_mask & STATX_MTIME) && info.stx_mtime.tv_sec >= 0)
      entry.last_modified = static_cast<std::uint64_t>(info.stx_mtime.tv_sec);
    if ((info.stx_mask & STATX_BTIME) && info.stx_btime.tv_sec >= 0)
      entry.created = static_cast<std::uint64_t>(info.stx_btime.tv_sec);
  }
#else
  struct stat info {};
  if (stat(entry.source.string().c_str(), &info) == 0 && info.st_mtime >= 0)
    entry.last_modified = static_cast<std::uint64_t>(info.st_mtime);
#endif
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: quenlark-embed-frontend <page folder> <table.cpp> <blob.bin>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path table_path = argv[2];
  const fs::path blob_path = argv[3];

  std::error_code error;
  if (!fs::is_regular_file(root / "index.html", error)) {
    std::cerr << "quenlark-embed-frontend: " << (root / "index.html").string()
              << " is missing; build the page first (cd web && npm run build)\n";
    return 1;
  }

  std::vector<Entry> entries;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    Entry entry;
    entry.source = it->path();
    entry.path = fs::relative(it->path(), root).generic_string();
    entries.push_back(std::move(entry));
  }
  if (error) {
    std::cerr << "quenlark-embed-frontend: cannot list " << root.string() << ": " << error.message()
              << '\n';
    return 1;
  }
  // std::string orders by unsigned bytes, a prefix before its extensions: the lookup relies on it.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });

  std::ofstream blob(blob_path, std::ios::binary | std::ios::trunc);
  std::uint64_t offset = 0;
  for (auto& entry : entries) {
    if (!read_file(entry.source, entry.data)) {
      std::cerr << "quenlark-embed-frontend: cannot read " << entry.source.string() << '\n';
      return 1;
    }
    read_times(entry);
    entry.offset = offset;
    blob.write(entry.data.data(), static_cast<std::streamsize>(entry.data.size()));
    offset += entry.data.size();
  }
  // A zero-length array is not allowed, and the table needs a real symbol to point into.
  if (offset == 0) {
    blob.put('\0');
    offset = 1;
  }
  blob.close();
  if (!blob) {
    std::cerr << "quenlark-embed-frontend: cannot write " << blob_path.string() << '\n';
    return 1;
  }

  std::ostringstream out;
  out << "// Generated by quenlark-embed-frontend from the built page. Do not edit.\n"
         "#include \"local_server/frontend_assets.hpp\"\n\n"
         "#if defined(_WIN32)\n"
         "#define QUENLARK_BLOB_SECTION \".section .rdata,\\\"dr\\\"\\n\"\n"
         "#define QUENLARK_BLOB_SYMBOL \".globl quenlark_frontend_blob\\n\"\n"
         "// PE/COFF assemblers know no .previous.\n"
         "#define QUENLARK_BLOB_END \".text\\n\"\n"
         "#else\n"
         "#define QUENLARK_BLOB_SECTION \".section .rodata\\n\"\n"
         "#define QUENLARK_BLOB_SYMBOL \".globl quenlark_frontend_blob\\n.hidden "
         "quenlark_frontend_blob\\n\"\n"
         "#define QUENLARK_BLOB_END \".previous\\n\"\n"
         "#endif\n\n"
         "__asm__(QUENLARK_BLOB_SECTION\n"
         "        \".balign 16\\n\"\n"
         "        QUENLARK_BLOB_SYMBOL\n"
         "        \"quenlark_frontend_blob:\\n\"\n"
         "        \".incbin \\\""
      << asm_path(asm_path(fs::absolute(blob_path).generic_string()))
      << "\\\"\\n\"\n"
         "        QUENLARK_BLOB_END);\n\n"
         "extern \"C\" const unsigned char quenlark_frontend_blob["
      << offset
      << "];\n\n"
         "namespace quenlark::detail {\n\n"
         "constinit const FrontendFile frontend_file_table[] = {\n";
  for (const auto& entry : entries) {
    out << "    {" << cpp_literal(entry.path) << ", {quenlark_frontend_blob + " << entry.offset
        << ", " << entry.data.size() << "}, " << sha256_initializer(entry.data) << ", "
        << optional_initializer(entry.last_modified) << ", " << optional_initializer(entry.created)
        << "},\n";
  }
  out << "};\n\n"
         "constinit const std::size_t frontend_file_count = "
      << entries.size() << ";\n\n}  // namespace quenlark::detail\n";

  std::ofstream table(table_path, std::ios::trunc);
  table << out.str();
  table.close();
  if (!table) {
    std::cerr << "quenlark-embed-frontend: cannot write " << table_path.string() << '\n';
    return 1;
  }
  return 0;
}
