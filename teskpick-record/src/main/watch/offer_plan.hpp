// What of a copy's offer the watcher reads and keeps, under which names: decided from
// the offered names alone, before a byte is read.
//
// | Offered name                                  | Read                 | Kept as               |
// |-----------------------------------------------|----------------------|-----------------------|
// | TARGETS, MULTIPLE, SAVE_TARGETS, TIMESTAMP,   | never: requests, not | nothing               |
// | DELETE, INSERT_PROPERTY, INSERT_SELECTION     | data                 |                       |
// | x-kde-passwordManagerHint                     | first and alone: 64  | nothing; when it says |
// |                                               | bytes, 0.5 s         | "secret" or nothing   |
// |                                               |                      | at all (trailing NULs |
// |                                               |                      | and white space       |
// |                                               |                      | aside), nothing of    |
// |                                               |                      | the copy at all       |
// | empty, over 255 bytes, not UTF-8, with a      | never                | nothing               |
// | control or format character (line breaks,     |                      |                       |
// | tabs, direction marks), a space other than    |                      |                       |
// | U+0020, or a space at either end              |                      |                       |
// | the same name again                           | as the first         | once                  |
// | text/plain;charset=utf-8 (the value in any    | once for all of      | the entry's text row, |
// | case), UTF8_STRING, text/plain, STRING, TEXT  | them, as the first   | under every one of    |
// |                                               | offered in the order | the names offered     |
// |                                               | listed; at most      | (larger: skipped)     |
// |                                               | max-text-bytes, 5 s  |                       |
// | image/png, when no text is                    | 128 MiB, 5 s         | the entry's image row |
// | image/jpeg, image/gif, image/webp, image/bmp, | 128 MiB, 5 s         | the entry's image row,|
// | when neither text nor PNG is: the first       |                      | converted to PNG      |
// | offered                                       |                      |                       |
// | text/uri-list, when no text nor image is      | as text              | the entry's text row  |
// | anything else, and the above beside the row   | in offer order, the  | a format of the entry |
// | (text/html, image/*, text/uri-list,           | first 24 only: 16    | (identical bytes: one |
// | x-special/gnome-copied-files, text/rtf,       | MiB, 1 s each        | format, every name)   |
// | office and browser formats)                   |                      |                       |
//
// A copy offering none of the row's kinds is not recorded and nothing of it is read. All
// reads of one copy together take at most kWholeOfferDeadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry_format.hpp"

namespace teskpick {

inline constexpr std::string_view kPasswordManagerHint = "x-kde-passwordManagerHint";

// The longest name read; a longer one is no MIME type nor X atom a program asks for.
inline constexpr std::size_t kMaxOfferedNameBytes = 255;
inline constexpr std::size_t kMaxHintBytes = 64;
inline constexpr std::chrono::milliseconds kHintReadDeadline{500};
// An image of kMaxImagePixels as a PNG hardly ever needs more; the converter's output
// is bounded alike.
inline constexpr std::size_t kMaxImageMainBytes = std::size_t{128} << 20;
inline constexpr std::chrono::milliseconds kMainReadDeadline{5000};
// A copy offering hundreds of types (some programs list every conversion they know)
// costs this many reads at most.
inline constexpr std::size_t kMaxOtherFormats = 24;
inline constexpr std::size_t kMaxOtherFormatBytes = std::size_t{16} << 20;
inline constexpr std::chrono::milliseconds kOtherReadDeadline{1000};
inline constexpr std::chrono::milliseconds kWholeOfferDeadline{10000};

struct FormatRead {
  std::string read_as;             // the offered name asked for
  std::vector<std::string> names;  // every offered name these bytes stand for (read_as included)
  std::size_t max_bytes = 0;       // more than this: the format did not arrive whole
  std::chrono::milliseconds deadline{0};  // for this read alone
};

struct OfferPlan {
  bool hint = false;  // the hint is offered: read it alone first (hint_read())
  // What becomes the entry's row (text or image); none: nothing to record.
  std::optional<FormatRead> main;
  std::vector<FormatRead> others;  // every other format worth keeping, in offer order
};

// The read of kPasswordManagerHint (small bound, short deadline).
FormatRead hint_read();

// Whether the hint's bytes mark the copy as a password manager's secret: "secret", as
// KDE's Klipper and KeePassXC write it, or no value at all, any trailing NUL bytes or
// white space aside. Only programs that mark secrets offer the hint, yet a GTK 4 one on
// Wayland cannot serve it (GTK answers no request for a type without a '/' and closes
// the pipe unwritten): the hint offered without a value is the mark all the same.
bool hint_says_secret(std::string_view hint_bytes);

// `max_text_bytes` bounds a text main, a uri-list's too (a larger one is skipped with a
// line); below 1 it lets no text through whole.
OfferPlan plan_offer(const std::vector<std::string>& offered, std::int64_t max_text_bytes);

struct ReadFormat {
  std::vector<std::string> names;
  std::string bytes;
};

// What the entry keeps beside its row: empty when the copy offered nothing the row alone
// does not give back; otherwise the main's names first (data none), then the others,
// those of identical bytes merged into one with every name, and any identical to the main
// bytes merged into the main's names. A name stands for one set of bytes: one given again
// counts where it came first, and a format left with no name of its own is dropped.
std::vector<EntryFormat> formats_to_keep(std::vector<std::string> main_names,
                                         std::string_view main_bytes,
                                         std::vector<ReadFormat> others);

}  // namespace teskpick
