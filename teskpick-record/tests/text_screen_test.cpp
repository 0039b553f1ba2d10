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

// Shaped as the real ones are, after the vendors' published formats; none of them is a
// live secret.
TEST(IgnoreSecrets, FindsEachPublishedForm) {
  const auto screen = TextScreen::make({}, true);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  const std::string openai_legacy = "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";
  const std::string openai_project =
      "sk-proj-" + repeated("Ab3_Cd5-Ef7Gh9", 5) + "T3BlbkFJ" + repeated("iJ2kL4-mN6_oP8", 5);
  const std::string anthropic = "sk-ant-api03-" + repeated("R2d2C3p0_Bb8-", 7) + "xyAA";
  const std::string ppk3_public =
      "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key-20240101\n"
      "Public-Lines: 2\nAAAAC3NzaC1lZDI1NTE5AAAAIHq0fGmY0m8yZ1nW9c2b3Vt6sR4pL7kJ5hD8gF2eA1Bc\n"
      "zQ==\n";
  const std::pair<std::string, std::string_view> cases[] = {
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n-----END OPENSSH "
       "PRIVATE KEY-----\n",
       "a private key"},
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEow==\n-----END RSA PRIVATE KEY-----", "a private key"},
      {"-----BEGIN PRIVATE "
       "KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj\n"
       "-----END PRIVATE KEY-----\n",
       "a private key"},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
       "MIIFHDBOBgkqhkiG9w0BBQ0wQTApBgkqhkiG9w0BBQwwHAQIhHcJz0mMpE8CAggA\n",
       "a private key"},
      {"-----BEGIN EC PRIVATE KEY-----\r\n"
       "MHcCAQEEIIb0Z1sCvCb3oW9n7cEQqjJkXy8mBl5zqT0dR0eFhZ3ToAoGCCqGSM49\r\n",
       "a private key"},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBGX0aBcBCADG3kq5pLm2ZQ8mE0sW\n",
       "a private key"},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v1\n\nlQHYBF3kq5oBBADG\n",
       "a private key"},
      {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
       "DEK-Info: AES-128-CBC,3F17F5316E2BAC89D8E0D3AD9E7C8B70\n\n"
       "hvyJmvlxSnYDZt6dD9oObkjgnzJMfQTb0Hmyh1sZXJbq\n",
       "a private key"},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjE", "a private key"},
      {R"({"type": "service_account", "private_key": "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----\n"})",
       "a private key"},
      {"---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"rsa-key-20240101\"\n"
       "P2/56wAAAi4AAAA3aWYtbW9kbntzaWdue3JzYS1wa2NzMS1zaGExfSxlbmNyeXB0e3JzYS\n"
       "---- END SSH2 ENCRYPTED PRIVATE KEY ----\n",
       "a private key"},
      {ppk3_public +
           "Private-Lines: 1\nAAAAIDu3sP8nV6xK2mQ9wR4tY7zB1cF5hJ0lN3pS6vX9aE2G\n"
           "Private-MAC: 5d4c3b2a19081726354453627180f9e8d7c6b5a49382716051f4e3d2c1b0a998\n",
       "a private key"},
      {"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: aes256-cbc\nComment: eddsa-key-20240101\n"
       "Public-Lines: 2\nAAAAC3NzaC1lZDI1NTE5AAAAIHq0fGmY0m8yZ1nW9c2b3Vt6sR4pL7kJ5hD8gF2eA1Bc\n"
       "zQ==\nKey-Derivation: Argon2id\nArgon2-Memory: 8192\nArgon2-Passes: 13\n"
       "Argon2-Parallelism: 1\nArgon2-Salt: 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"
       "Private-Lines: 1\nq8Zr2vXk1mP0sL7yT4wB9nC3dF6gH5jK0aE2uI8oQw==\n",
       "a private key"},
      {"PuTTY-User-Key-File-2: ssh-rsa\r\nEncryption: none\r\nComment: rsa-key-20200101\r\n"
       "Public-Lines: 1\r\nAAAAB3NzaC1yc2EAAAABJQAAAIEAqk\r\nPrivate-Lines: 1\r\n"
       "k2P9dJ7Gx0VqL4mR8sT1wY5z\r\n",
       "a private key"},
      {"token: ghp_1234567890abcdefghijABCDEFGHIJ123456", "a GitHub token"},
      {"gho_1234567890abcdefghijABCDEFGHIJ123456", "a GitHub token"},
      {"github_pat_11ABCDEFG0123456789abc_" + repeated("a1B2c3", 9) + "xyzab", "a GitHub token"},
      {"glpat-Ab3dEfGh1jKlMn0pQrSt", "a GitLab token"},
      {"xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx", "a Slack token"},
      {"https://hooks.slack.com/services/T00000000/B00000000/XXXXXXXXXXXXXXXXXXXXXXXX",
       "a Slack webhook"},
      {"aws_access_key_id = AKIAZ7VRSQ5TJN2XMPLQ", "an AWS access key id"},
      {"ASIAY34FZKBOKMUTVV7A", "an AWS access key id"},
      {"aws_secret_access_key = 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",
       "an AWS secret access key"},
      {"export AWS_SECRET_ACCESS_KEY=\"9Zt2kXbq7Lm4Vn8Rw1Ys5Dc3Fh6Jg0Pa2Qe/Ui+T\"",
       "an AWS secret access key"},
      {R"({"aws_secret_access_key": "9Zt2kXbq7Lm4Vn8Rw1Ys5Dc3Fh6Jg0Pa2Qe/Ui+T"})",
       "an AWS secret access key"},
      {"key=AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q", "a Google API key"},
      {"sk_live_" + repeated("4eC39HqLyjWDarjtT1zdp7dc", 1), "a Stripe secret key"},
      {"npm_" + repeated("aB3dE", 7) + "f", "an npm token"},
      {"pypi-AgEIcHlwaS5vcmc" + repeated("AbCdEfGhIj", 6), "a PyPI token"},
      {"ANTHROPIC_API_KEY=" + anthropic, "an Anthropic API key"},
      {"OPENAI_API_KEY=" + openai_legacy, "an OpenAI API key"},
      {openai_project, "an OpenAI API key"},
      {"eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwi"
       "aWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c",
       "a JSON Web Token"},
      {"curl -H 'Authorization: Bearer 8f14e45fceea167a5a36dedd4bea2543' "
       "https://api.example.com/v1/me",
       "a bearer token"},
      {"authorization: bearer ya29.a0AfH6SMBx3Kq-7vLp_2Zr9", "a bearer token"},
      {"postgresql://app:s3cr3t-Pa55@db.example.com:5432/shop", "a URL with a password"},
      {"DATABASE_URL=mysql://root:Tr0ub4dor&3@127.0.0.1:3306/app", "a URL with a password"},
      {"mongodb+srv://reader:a8Fq2ZpLw@cluster0.example.mongodb.net/?retryWrites=true",
       "a URL with a password"},
      {"redis://:p4ssw0rd@cache.example.com:6379/0", "a URL with a password"},
      {"git clone https://deploy:hunter2@git.example.com/team/app.git", "a URL with a password"},
  };
  for (const auto& [text, name] : cases) {
    const auto reason = screen->skip_reason(text);
    ASSERT_TRUE(reason.has_value()) << text;
    EXPECT_EQ(*reason, "skipped a text that matches --ignore-secrets (" + std::string(name) + ")")
        << text;
    EXPECT_EQ(reason->find(text), std::string::npos) << "the text itself is never named";
  }
}

// A false positive loses a copy the user wanted: what merely looks like a secret stays,
// and so does a placeholder from documentation.
TEST(IgnoreSecrets, LetsThroughWhatOnlyLooksLikeOne) {
  const auto screen = TextScreen::make({}, true);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  const std::string cases[] = {
      "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n-----END PUBLIC KEY-----",
      "-----BEGIN CERTIFICATE-----",
      // A key block's first line with no key after it.
      "-----BEGIN PRIVATE KEY-----",
      "-----BEGIN ENCRYPTED PRIVATE KEY-----",
      "-----BEGIN EC PRIVATE KEY-----\n",
      "-----BEGIN PGP PRIVATE KEY BLOCK-----",
      "A PEM key starts with -----BEGIN RSA PRIVATE KEY----- and ends with a matching END line.",
      R"(if (line == "-----BEGIN RSA PRIVATE KEY-----\n") return Format::Pkcs1;)",
      "const char kHeader[] = \"-----BEGIN OPENSSH PRIVATE KEY-----\";\nconst char kFooter[] = "
      "\"-----END OPENSSH PRIVATE KEY-----\";",
      "-----BEGIN PRIVATE KEY-----\n...\n-----END PRIVATE KEY-----",
      "-----BEGIN RSA PRIVATE KEY-----\nREDACTED\n-----END RSA PRIVATE KEY-----",
      "-----BEGIN EC PRIVATE KEY-----\n<paste your key here>\n-----END EC PRIVATE KEY-----",
      "---- BEGIN SSH2 PUBLIC KEY ----\nComment: \"rsa-key-20240101\"\n"
      "AAAAB3NzaC1yc2EAAAADAQABAAABAQC\n---- END SSH2 PUBLIC KEY ----",
      "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----",
      "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key-20240101\n"
      "Public-Lines: 2\nAAAAC3NzaC1lZDI1NTE5AAAAIHq0fGmY0m8yZ1nW9c2b3Vt6sR4pL7kJ5hD8gF2eA1Bc\n"
      "zQ==\n",
      "A file that starts with PuTTY-User-Key-File-2: is a key of PuTTY's own.",
      "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBqWkTg5hCyz7Zq1nJbY4Gx0vQpQ0uWmZqZqZqZqZqZq me@host",
      "ghp_1234567890abcdefghijABCDEFGHIJ12345",    // one short
      "ghp_1234567890abcdefghijABCDEFGHIJ1234567",  // one long
      "ghx_1234567890abcdefghijABCDEFGHIJ123456",   // no such prefix
      "The ghp_ prefix marks a classic GitHub token.",
      "ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
      "GITHUB_TOKEN=ghp_XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
      "glpat-short",
      "xoxb is the prefix of a Slack bot token",
      "AKIAIOSFODNN7EXAMPL",    // 15 after the prefix
      "AKIAIOSFODNN7EXAMPLE1",  // 17
      "akiaiosfodnn7example",
      "aws_access_key_id = AKIAIOSFODNN7EXAMPLE",  // AWS's documentation
      "aws_access_key_id = AKIAI44QH8DHBEXAMPLE",
      "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
      "aws_secret_access_key = <your secret access key>",
      "aws_secret_access_key = 9Zt2kXbq7Lm4Vn8Rw1Ys5Dc3Fh6Jg0Pa2Qe/Ui+",  // 39
      "9Zt2kXbq7Lm4Vn8Rw1Ys5Dc3Fh6Jg0Pa2Qe/Ui+T",  // nothing names it a secret
      "AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6",    // 34 after the prefix
      "sk_test_4eC39HqLyjWDarjtT1zdp7dc",
      "sk-Xq3Lm9Pz2Rt7Vb5Nc8KdT3BlbkFJHa6Gj0Ys2Ue9Io3Pl7M",  // 47 after the prefix
      "OPENAI_API_KEY=sk-" + std::string(48, 'x'),
      "OPENAI_API_KEY=sk-proj-...",
      "pip install scikit-learn; sk-learn-contrib-projects-with-a-long-name-of-words",
      "ANTHROPIC_API_KEY=sk-ant-api03-...",
      "sk-ant-api03-R2d2C3p0_Bb8-R2d2C3p0",
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9",              // a header alone
      "eyJhbGciOiJub25lIn0.eyJzdWIiOiIxMjM0NTY3ODkwIn0.",  // unsigned
      "Authorization: Bearer <token>",
      "curl -H \"Authorization: Bearer $ACCESS_TOKEN\" https://api.example.com/v1/me",
      "Authorization: Bearer YOUR_ACCESS_TOKEN_HERE",
      "The Authorization: Bearer header carries the token.",
      "https://user@example.com/path",
      "https://example.com:8443/search?q=a@b",
      "postgres://app:${DB_PASSWORD}@db:5432/shop",
      "mysql://root:****@localhost/app",
      "redis://localhost:6379/0",
      "postgres://%s:%s@%s/%s",
      "git@github.com:owner/repo.git",
      "da39a3ee5e6b4b0d3255bfef95601890afd80709",
      "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
      "q8Zr2vXk1mP0sL7yT4wB9nC3dF6gH5jK0aE2uI8o",
      "git rebase -i HEAD~3",
  };
  for (const auto& text : cases) EXPECT_EQ(screen->skip_reason(text), std::nullopt) << text;
}

// Every copy goes through every shape. Over the largest text kept, made of near misses
// that lead each pattern on as far as they go, every search still gives its answer: none
// of them backtracks its way past the bound of a search.
TEST(IgnoreSecrets, AnswerOverTheLargestTextOfNearMisses) {
  const auto screen = TextScreen::make({}, true);
  ASSERT_TRUE(screen.has_value()) << screen.error();
  const std::string near_misses[] = {
      "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,3F17\n\n",
      "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"k\"\n...\n",
      "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: c\nPublic-Lines: 2\n"
      "AAAAC3NzaC1lZDI1NTE5\nzQ==\nKey-Derivation: Argon2id\nPrivate-Lines: x\n",
      "ghp_" + std::string(36, 'x') + " gh" + std::string(200, 'p') + " ",
      "aws_secret_access_key = " + std::string(39, 'k') + " AKIA" + std::string(15, 'Q') + " ",
      "sk-" + std::string(47, 'a') + " sk-proj-" + std::string(39, 'b') + " sk-ant-api03-x ",
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0. eyJ" + std::string(300, 'e') + " ",
      "Authorization: Bearer " + std::string(300, 't') + "\n",
      "postgres://app:${DB_PASSWORD}@db/shop https://user@example.com:8443/a?b=c@d " +
          std::string(300, 'h') + "://" + std::string(300, 'u') + ":\n",
      std::string(2000, 'a') + ":" + std::string(300, 'A') + "\n",
  };
  std::string text;
  while (text.size() < 5 * 1024 * 1024) {
    for (const std::string& near_miss : near_misses) text += near_miss;
  }
  EXPECT_EQ(screen->skip_reason(text), std::nullopt);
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
