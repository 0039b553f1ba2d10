// Which names the clipboard offers an entry under, and which bytes each name gives: the
// entry as it was copied, every format it was recorded with, and the names X11 programs
// ask plain text by. Display-free, so that the rule is tested alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entry_format.hpp"

namespace teskpick {

// An entry read whole from the history, before the clipboard is taken.
struct EntryContent {
  std::string mime_type;             // the entry's own
  std::string bytes;                 // its text, or its PNG file's bytes
  std::vector<EntryFormat> formats;  // as HistoryStore::formats gives them
};

// One name offered, and the bytes a program asking for it gets: a view into the
// EntryContent it was made from, which must outlive it.
struct OfferedFormat {
  std::string name;
  std::string_view bytes;

  bool operator==(const OfferedFormat&) const = default;
};

// Whether programs ask for plain text by `name`: text/plain with or without the UTF-8
// charset (in any case), and the X11 names UTF8_STRING, STRING and TEXT.
bool is_plain_text_name(std::string_view name);

// Every name in the order it is offered, each once: the format rows' names in their
// order, a row without data giving the entry's own bytes; the entry's own bytes under its
// mime_type when it has no rows. A name that two rows have keeps the first row's bytes.
// Then the first bytes offered under a plain-text name go under whichever of the five
// plain-text names nothing has yet, as wl-copy offers a text; nothing else gets aliases.
std::vector<OfferedFormat> offered_formats(const EntryContent& entry);

}  // namespace teskpick
