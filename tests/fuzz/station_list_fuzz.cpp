// The station list: an entry is three numbers; a rejected list names a line
// inside it; small buffers change nothing.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "stationdim/number_text.h"
#include "stationdim/station_list.h"

namespace {

using namespace stationdim;
using fuzz::check;

// The entries as text, or the error last.
std::vector<std::string> read_list(TokenReader& list, std::string_view text) {
  // Entries read before an error stay in the list, so comparing two runs checks what was accepted
  // as well as how the reading ended.
  std::vector<std::string> out;
  for (;;) {
    std::optional<StationEntry> entry;
    EntryLines lines;
    if (auto error = read_station_entry(list, entry, lines)) {
      fuzz::check_error_line(*error, text, false);
      out.push_back("error " + describe(*error));
      return out;
    }
    // Neither an error nor an entry means that the text ended between two entries.
    if (!entry) return out;
    out.push_back(format_number(entry->number, 17) + " " +
                  format_number(entry->first_descriptor, 17) + " " +
                  format_number(entry->second_descriptor, 17));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TokenReader in_memory(text, "inform2.dat");
  std::vector<std::string> entries = read_list(in_memory, text);
  // read_list puts an error last, so looking at the back is enough. An empty text passes with 0
  // entries and 0 tokens.
  if (entries.empty() || !entries.back().starts_with("error")) {
    check(entries.size() * 3 == fuzz::token_count(text),
          "a sound list is its numbers three at a time");
  }
  std::FILE* file = fuzz::file_of(text);
  // The same bytes come through a file under the same name, so the two lists, error text included,
  // can be compared string by string.
  TokenReader in_pieces(file, "inform2.dat", fuzz::small_buffer(text));
  check(read_list(in_pieces, text) == entries, "small buffers give the same list");
  std::fclose(file);
  return 0;
}
