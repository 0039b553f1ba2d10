// The names a copy's owner offers, from whatever program copied: the first byte picks the
// text limit, the rest is the list of names cut at NUL bytes. The plan is then kept with
// bytes that collide now and then, as real formats do.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "utf8.hpp"
#include "watch/offer_plan.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::array kRequests{"TARGETS"sv, "MULTIPLE"sv,        "SAVE_TARGETS"sv,    "TIMESTAMP"sv,
                               "DELETE"sv,  "INSERT_PROPERTY"sv, "INSERT_SELECTION"sv};
constexpr std::array<std::int64_t, 6> kTextLimits{
    -1, 0, 1, 1000, 5 << 20, std::numeric_limits<std::int64_t>::max()};

bool is_request(std::string_view name) {
  return name == teskpick::kPasswordManagerHint || std::ranges::contains(kRequests, name);
}

// What is never read, whatever else the rule lets through.
bool never_read(std::string_view name) {
  return is_request(name) || name.empty() || name.size() > teskpick::kMaxOfferedNameBytes ||
         name.front() == ' ' || name.back() == ' ' || !tesk::is_valid_utf8(name) ||
         std::ranges::any_of(name, [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7f;
         });
}

// What is always read: printable ASCII without a space, and no request.
bool always_read(std::string_view name) {
  return !is_request(name) && !name.empty() && name.size() <= teskpick::kMaxOfferedNameBytes &&
         std::ranges::all_of(name, [](char c) { return c > ' ' && c < '\x7f'; });
}

void check_read(const teskpick::FormatRead& read, const std::vector<std::string>& offered,
                std::vector<std::string>& seen) {
  FUZZ_CHECK(std::ranges::contains(read.names, read.read_as));
  for (const auto& name : read.names) {
    FUZZ_CHECK(!never_read(name));
    FUZZ_CHECK(std::ranges::contains(offered, name));
    FUZZ_CHECK(!std::ranges::contains(seen, name));
    seen.push_back(name);
  }
}

// Bytes that match for some names and not others: a function of the name's length.
std::string bytes_for(std::string_view name) { return std::string(name.size() % 3, 'b'); }

void check_kept(const teskpick::FormatRead& main, const std::vector<teskpick::FormatRead>& others) {
  const std::string main_bytes = bytes_for(main.read_as);
  std::vector<teskpick::ReadFormat> read;
  for (const auto& other : others) read.push_back({other.names, bytes_for(other.read_as)});
  const auto kept = teskpick::formats_to_keep(main.names, main_bytes, read);
  if (kept.empty()) {
    // Nothing but the row's own bytes came.
    FUZZ_CHECK(std::ranges::all_of(read, [&](const auto& r) { return r.bytes == main_bytes; }));
    return;
  }
  FUZZ_CHECK(kept.size() >= 2 && !kept.front().data);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    FUZZ_CHECK(!kept[i].mime_types.empty());
    if (i > 0) {
      FUZZ_CHECK(kept[i].data && *kept[i].data != main_bytes);
      for (std::size_t j = 1; j < i; ++j) FUZZ_CHECK(kept[j].data != kept[i].data);
    }
    for (const auto& name : kept[i].mime_types) {
      FUZZ_CHECK(!std::ranges::contains(names, name));
      names.push_back(name);
    }
  }
  // Every name read is kept, the main's first and in their order.
  std::size_t expected = main.names.size();
  for (const auto& other : others) expected += other.names.size();
  FUZZ_CHECK(names.size() == expected);
  FUZZ_CHECK(std::ranges::equal(main.names,
                                std::vector(names.begin(), names.begin() + main.names.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int64_t limit = kTextLimits[data[0] % kTextLimits.size()];
  const auto offered = fuzz_support::split_at_nul(fuzz_support::bytes_of(data + 1, size - 1));
  const auto plan = teskpick::plan_offer(offered, limit);

  // The whole input as a hint's bytes: it marks the copy when it is "secret", or no value
  // at all, once trailing NULs and white space are set aside.
  const auto hint = fuzz_support::bytes_of(data, size);
  const std::size_t end = hint.find_last_not_of("\0 \t\n\v\f\r"sv);
  const std::string_view value = end == std::string_view::npos ? "" : hint.substr(0, end + 1);
  FUZZ_CHECK(teskpick::hint_says_secret(hint) == (value.empty() || value == "secret"));

  FUZZ_CHECK(plan.hint == std::ranges::contains(offered, teskpick::kPasswordManagerHint));
  if (!plan.main) {
    // A copy that is not recorded costs no read.
    FUZZ_CHECK(plan.others.empty());
    return 0;
  }
  std::vector<std::string> seen;
  check_read(*plan.main, offered, seen);
  FUZZ_CHECK(plan.main->deadline == teskpick::kMainReadDeadline);
  FUZZ_CHECK(plan.main->max_bytes == teskpick::kMaxImageMainBytes ||
             plan.main->max_bytes == static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));

  FUZZ_CHECK(plan.others.size() <= teskpick::kMaxOtherFormats);
  for (const auto& other : plan.others) {
    check_read(other, offered, seen);
    FUZZ_CHECK(other.names.size() == 1);
    FUZZ_CHECK(other.max_bytes == teskpick::kMaxOtherFormatBytes);
    FUZZ_CHECK(other.deadline == teskpick::kOtherReadDeadline);
  }
  // Every name that may be read is, unless the others are full.
  if (plan.others.size() < teskpick::kMaxOtherFormats) {
    for (const auto& name : offered) {
      FUZZ_CHECK(!always_read(name) || std::ranges::contains(seen, name));
    }
  }
  check_kept(*plan.main, plan.others);
  return 0;
}
