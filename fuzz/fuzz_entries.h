// Every fuzz target's entry: bytes in, the empty text for a clean run or what broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "browse_entry.h"
#include "code_page_entry.h"
#include "colours_entry.h"
#include "database_entry.h"
#include "dump_entry.h"
#include "edit_field_entry.h"
#include "format_entry.h"
#include "index_entry.h"
#include "iso2709_entry.h"
#include "query_entry.h"
#include "search_entry.h"
#include "select_table_entry.h"

namespace fuzz {

struct FuzzTarget {
  const char* name;  // also the folder of its seeds and regressions
  std::string (*entry)(const uint8_t* data, size_t size);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"database", FuzzDatabase}, {"display", FuzzDisplay}, {"dump", FuzzDump}, {"colours", FuzzColours},
    {"edit_field", FuzzEditField}, {"browse", FuzzBrowse}, {"index", FuzzIndex}, {"search", FuzzSearch},
    {"iso2709", FuzzIso2709}, {"code_page", FuzzCodePage},
    {"ffi", FuzzFfi}, {"format", FuzzFormat}, {"query", FuzzQuery}, {"select_table", FuzzSelectTable},
};

}  // namespace fuzz
