// Where a resident picker listens, and the words it takes.
#include "resident_address.hpp"

#include <gtest/gtest.h>

namespace teskpick {
namespace {

// Writing and parsing are checked against each other: what request_line() makes of a request,
// parse_request() must turn back into an equal one, for each action and for awkward display names.
TEST(ResidentRequest, AWordAndTheDisplayOnOneLine) {
  EXPECT_EQ(request_line({ResidentRequest::Toggle, "wayland-1"}), "toggle display=wayland-1\n");
  const std::string longest_name(255, 'w');  // a file name's most
  for (const auto action :
       {ResidentRequest::Toggle, ResidentRequest::Show, ResidentRequest::Hide}) {
    // The name runs from the first "display=" to the line feed, so spaces, equals signs and bytes
    // outside ASCII belong to it: "toggle display=my display=2\n" names the display "my
    // display=2".
    for (const std::string& display : {std::string("wayland-1"), std::string("my display=2"),
                                       std::string("\u00e9cran"), longest_name}) {
      const WakeRequest request{action, display};
      EXPECT_EQ(parse_request(request_line(request)), request) << request_line(request);
      // The longest line must fit the limit, because read_request() takes a longer one as
      // Malformed.
      EXPECT_LE(request_line(request).size(), kMaxRequestBytes);
    }
  }
}

// The paste option goes between the word and the display; a line without it is the
// line of a front program from before it, and is understood as it always was.
TEST(ResidentRequest, ThePasteOptionAsAWordOfItsOwn) {
  EXPECT_EQ(request_line({ResidentRequest::Toggle, "wayland-1", true}),
            "toggle paste display=wayland-1\n");
  EXPECT_EQ(parse_request("toggle paste display=wayland-1\n"),
            (WakeRequest{ResidentRequest::Toggle, "wayland-1", true}));
  // Only a word before "display=" is an option. After it everything is the name, so the second
  // "paste" here is part of the display "paste display=x" and not a repeated option.
  EXPECT_EQ(parse_request("show paste display=paste display=x\n"),
            (WakeRequest{ResidentRequest::Show, "paste display=x", true}));
  EXPECT_EQ(parse_request("toggle display=wayland-1\n"),
            (WakeRequest{ResidentRequest::Toggle, "wayland-1", false}));
  // The longest line there is: "toggle paste display=" is 21 bytes, the name 255 and the line feed
  // 1, so kMaxRequestBytes must be at least 277.
  const WakeRequest longest{ResidentRequest::Toggle, std::string(255, 'w'), true};
  EXPECT_LE(request_line(longest).size(), kMaxRequestBytes);
  EXPECT_EQ(parse_request(request_line(longest)), longest);
  // Twice, unknown, or out of place: refused, so the front program starts a picker of
  // its own that knows what was asked.
  for (const std::string& bytes : std::vector<std::string>{
           "toggle paste paste display=wayland-1\n", "toggle copy display=wayland-1\n",
           "toggle paste copy display=wayland-1\n", "toggle Paste display=wayland-1\n",
           "toggle paste  display=wayland-1\n", "toggle paste\n",
           "paste toggle display=wayland-1\n", "toggle paste display=wayland-1\npaste"}) {
    EXPECT_EQ(parse_request(bytes), std::nullopt) << bytes;
  }
}

TEST(ResidentRequest, AnythingElseIsNoRequest) {
  // The case with a NUL byte gives its length, 24, because a string built from the bare literal
  // would end at "way" and be refused for its missing line feed instead.
  for (const std::string& bytes : std::vector<std::string>{
           "toggle display=wayland-1", "toggle display=wayland-1\n\n", "Toggle display=wayland-1\n",
           " toggle display=wayland-1\n", "toggle  display=wayland-1\n", "quit display=wayland-1\n",
           "toggle\n", "toggle \n", "toggle wayland-1\n", "toggle display=\n",
           "toggle display=..\n", "toggle display=/run/user/7/wayland-1\n",
           "toggle display=wayland-1/\n", "toggle display=wayland-1\nshow display=wayland-1\n",
           "toggle display=way\tland\n", std::string("toggle display=way\0land\n", 24), "", "\n"}) {
    EXPECT_EQ(parse_request(bytes), std::nullopt) << bytes;
  }
}

TEST(ResidentAddress, APathPerDisplayInTheRuntimeDirectoryOnly) {
  struct Case {
    const char* runtime;
    const char* display;
    std::optional<std::string> socket;
  };
  // A display given as a path counts by its last component, and an unset or empty one as
  // wayland-0. A name that is no plain file name gives no path at all.
  const Case cases[] = {
      {"/run/user/1000", "wayland-1", "/run/user/1000/teskpick-wayland-1.sock"},
      {"/run/user/1000/", "wayland-1", "/run/user/1000/teskpick-wayland-1.sock"},
      {"/run/user/1000", "/run/user/1000/wayland-2", "/run/user/1000/teskpick-wayland-2.sock"},
      {"/run/user/1000", nullptr, "/run/user/1000/teskpick-wayland-0.sock"},
      {"/run/user/1000", "", "/run/user/1000/teskpick-wayland-0.sock"},
      {"/run/user/1000", "/", std::nullopt},
      {"/run/user/1000", "..", std::nullopt},
      {"/run/user/1000", "wayland\n1", std::nullopt},
      {nullptr, "wayland-1", std::nullopt},  // never /tmp, which others can write to
      {"", "wayland-1", std::nullopt},
      {"run/user/1000", "wayland-1", std::nullopt},
  };
  for (const auto& [runtime, display, socket] : cases) {
    const std::string name =
        std::string(runtime ? runtime : "(unset)") + " " + (display ? display : "(unset)");
    EXPECT_EQ(display_socket_path(runtime, display), socket) << name;
    if (socket) {
      // Cutting the 5 characters of ".sock" leaves the stem that the lock shares with its socket,
      // so each display has a lock of its own.
      EXPECT_EQ(display_lock_path(runtime, display),
                socket->substr(0, socket->size() - 5) + ".lock")
          << name;
    }
  }
  // The order matters, since wake_resident() stops at the first resident that takes the request:
  // the display's own socket comes before the shared one.
  EXPECT_EQ(resident_socket_candidates("/run/user/7", "wayland-1"),
            (std::vector<std::string>{"/run/user/7/teskpick-wayland-1.sock",
                                      "/run/user/7/teskpick.sock"}));
  // An unusable display name costs only the display's own socket; the shared path does not depend
  // on it.
  EXPECT_EQ(resident_socket_candidates("/run/user/7", ".."),
            (std::vector<std::string>{"/run/user/7/teskpick.sock"}));
  // With no candidates wake_resident() returns false without trying anything.
  EXPECT_TRUE(resident_socket_candidates(nullptr, "wayland-1").empty());
}

}  // namespace
}  // namespace teskpick
