// What --ignore-text and --ignore-secrets keep out, and what they must let through.
#include <gtest/gtest.h>

#include <string>

#include "secret_patterns.hpp"
#include "text_screen.hpp"

namespace teskpick {
namespace {

std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// Shaped as the real ones are; none of them is a live secret.
TEST(IgnoreSecrets, FindsEachPublishedForm) {
  const auto screen = TextScreen::make({}, true);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  const std::pair<std::string, std::string_view> cases[] = {
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n-----END OPENSSH "
       "PRIVATE KEY-----\n",
       "a private key"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEow==\n-----END RSA PRIVATE KEY-----", "a private key"},
      {"-----BEGIN PRIVATE KEY-----", "a private key"},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----", "a private key"},
      {"-----BEGIN EC PRIVATE KEY-----", "a private key"},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----", "a private key"},
      {"token: ghp_1234567890abcdefghijABCDEFGHIJ123456", "a GitHub token"},
      {"gho_1234567890abcdefghijABCDEFGHIJ123456", "a GitHub token"},
      {"github_pat_11ABCDEFG0123456789abc_" + repeated("a1B2c3", 9) + "xyzab", "a GitHub token"},
      {"glpat-Ab3dEfGh1jKlMn0pQrSt", "a GitLab token"},
      {"xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx", "a Slack token"},
      {"https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
       "a Slack webhook"},
      {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "an AWS access key id"},
      {"ASIAY34FZKBOKMUTVV7A", "an AWS access key id"},
      {"key=AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q", "a Google API key"},
      {"sk_live_" + repeated("4eC39HqLyjWDarjtT1zdp7dc", 1), "a Stripe secret key"},
      {"npm_" + repeated("aB3dE", 7) + "f", "an npm token"},
      {"pypi-AgEIcHlwaS5vcmc" + repeated("AbCdEfGhIj", 6), "a PyPI token"},
  };
  for (const auto& [text, name] : cases) {
    const auto reason = screen->skip_reason(text);
    ASSERT_TRUE(reason.has_value()) << text;
    EXPECT_EQ(*reason, "skipped a text that matches --ignore-secrets (" + std::string(name) + ")");
    EXPECT_EQ(reason->find(text), std::string::npos) << "the text itself is never named";
  }
}

// A false positive loses a copy the user wanted: what merely looks like a secret stays.
TEST(IgnoreSecrets, LetsThroughWhatOnlyLooksLikeOne) {
  const auto screen = TextScreen::make({}, true);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  const std::string cases[] = {
      "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n-----END PUBLIC KEY-----",
      "-----BEGIN CERTIFICATE-----",
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBqWkTg5hCyz7Zq1nJbY4Gx0vQpQ0uWmZqZqZqZqZqZq me@host",
      "ghp_1234567890abcdefghijABCDEFGHIJ12345",    // one short
      "ghp_1234567890abcdefghijABCDEFGHIJ1234567",  // one long
      "ghx_1234567890abcdefghijABCDEFGHIJ123456",   // no such prefix
      "The ghp_ prefix marks a classic GitHub token.",
      "glpat-short",
      "xoxb is the prefix of a Slack bot token",
      "AKIAIOSFODNN7EXAMPL",    // 15 after the prefix
      "AKIAIOSFODNN7EXAMPLE1",  // 17
      "akiaiosfodnn7example",
      "AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6",  // 34 after the prefix
      "sk_test_4eC39HqLyjWDarjtT1zdp7dc",
      "da39a3ee5e6b4b0d3255bfef95601890afd80709",
      "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
      "q8Zr2vXk1mP0sL7yT4wB9nC3dF6gH5jK0aE2uI8o",
      "git rebase -i HEAD~3",
  };
  for (const auto& text : cases) EXPECT_EQ(screen->skip_reason(text), std::nullopt) << text;
}

TEST(IgnoreSecrets, EveryBuiltInPatternCompiles) {
  for (const SecretPattern& secret : secret_patterns()) {
    EXPECT_TRUE(IcuRegex::compile(secret.pattern).has_value()) << secret.pattern;
  }
}

TEST(IgnoreText, NamesTheFirstPatternFoundAndNeverTheText) {
  const auto screen = TextScreen::make({"^otp ", "[0-9]{6}", "(?i)password"}, false);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  EXPECT_EQ(screen->skip_reason("otp 123456"), "skipped a text that matches --ignore-text '^otp '");
  EXPECT_EQ(screen->skip_reason("your code is 481516"),
            "skipped a text that matches --ignore-text '[0-9]{6}'");
  EXPECT_EQ(screen->skip_reason("My PassWord is ..."),
            "skipped a text that matches --ignore-text '(?i)password'");
  EXPECT_EQ(screen->skip_reason("a note with 12345 in it"), std::nullopt);
  EXPECT_EQ(screen->skip_reason("Καλημέρα κόσμε"), std::nullopt);
  EXPECT_FALSE(TextScreen::make({"(?i)σωσ"}, false)->skip_reason("ΣΩΣ") == std::nullopt)
      << "ICU's case folding, beyond ASCII";
}

TEST(IgnoreText, ABadPatternIsNamedInOneLine) {
  for (const std::string pattern : {"([a-z]", "*x", "a{2,1}", "\\p{NoSuchProperty}"}) {
    const auto screen = TextScreen::make({"fine", pattern}, false);
    ASSERT_FALSE(screen.has_value()) << pattern;
    EXPECT_TRUE(screen.error().starts_with("--ignore-text '" + pattern +
                                           "' is not a regular expression: U_REGEX_"))
        << screen.error();
    EXPECT_EQ(screen.error().find('\n'), std::string::npos);
  }
}

// A pattern that backtracks without end must not hold the recorder up for ever; the text
// it may have been written for stays out.
TEST(IgnoreText, APatternThatNeverFinishesKeepsTheTextOut) {
  const auto screen = TextScreen::make({"(a+)+$"}, false);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  const std::string hostile = std::string(4096, 'a') + "!";
  EXPECT_EQ(screen->skip_reason(hostile),
            "skipped a text: --ignore-text '(a+)+$' could not be checked against it (the pattern "
            "took too long)");
}

}  // namespace
}  // namespace teskpick
