#include "secret_patterns.hpp"

#include <array>

namespace teskpick {
namespace {

// Every copy goes through all of these, so each stays linear in the text: no repetition
// holds another unbounded one, and where a group repeats, what ends one round (a line
// break, ": ") cannot begin the next, so the engine never has two ways to read a line.
//
// Lengths are the published ones; the word boundaries keep a longer run of letters (a
// hash, an identifier that happens to start the same way) from counting. A token made of
// one character repeated (ghp_xxxx...) is a placeholder, and the keys that end in EXAMPLE
// and EXAMPLEKEY are those of AWS's documentation.

// A key block's first line, then the armor's own header lines ("Proc-Type: 4,ENCRYPTED",
// "Version: GnuPG v2"), maybe a blank line, and a line of base64: a header quoted alone in
// prose or in a string literal holds no key. A line of letters alone is a word standing in
// for the key (REDACTED), which base64 of any length all but never gives. The line breaks
// may be written as "\n", as in the JSON key files of Google Cloud.
#define TESKPICK_ARMORED_KEY_BODY                                                       \
  R"((?:\r?\n|\\n)(?:[A-Za-z][A-Za-z0-9-]{0,40}: [^\r\n\\]{0,1024}(?:\r?\n|\\n)){0,8})" \
  R"((?:\r?\n|\\n)?(?=[A-Za-z]*[0-9+/=])[A-Za-z0-9+/]{6,}={0,2}(?:\r?\n|\\n|$))"

constexpr std::array kSecretPatterns{
    SecretPattern{
        "a private key",
        R"(-----BEGIN [A-Z0-9 ]{0,40}PRIVATE KEY(?: BLOCK)?-----)" TESKPICK_ARMORED_KEY_BODY},
    // SSH Communications' own format, which ssh-keygen -e writes for public keys alone.
    SecretPattern{"a private key",
                  R"(---- BEGIN SSH2 (?:ENCRYPTED )?PRIVATE KEY ----)" TESKPICK_ARMORED_KEY_BODY},
    // PuTTY's .ppk file, from its first line to the first of its private lines, in the
    // order PuTTY writes them (versions 2 and 3, with version 3's key derivation when the
    // key is encrypted).
    SecretPattern{"a private key",
                  R"(PuTTY-User-Key-File-[23]: [^\r\n]{1,100}\r?\n)"
                  R"(Encryption: [^\r\n]{1,100}\r?\n)"
                  R"(Comment: [^\r\n]{0,1024}\r?\n)"
                  R"(Public-Lines: [0-9]{1,3}\r?\n(?:[A-Za-z0-9+/=]{1,100}\r?\n){1,64})"
                  R"((?:(?:Key-Derivation|Argon2-[A-Za-z]{1,20}): [^\r\n]{0,256}\r?\n){0,5})"
                  R"(Private-Lines: [0-9]{1,3}\r?\n[A-Za-z0-9+/]{6,})"},
    SecretPattern{"a GitHub token", R"(\bgh[pousr]_(?!([A-Za-z0-9])\1{35}\b)[A-Za-z0-9]{36}\b)"},
    SecretPattern{"a GitHub token", R"(\bgithub_pat_[A-Za-z0-9]{22}_[A-Za-z0-9]{59}\b)"},
    SecretPattern{"a GitLab token", R"(\bglpat-[A-Za-z0-9_\-]{20}(?:[A-Za-z0-9_.\-]*)\b)"},
    SecretPattern{"a Slack token", R"(\bxox[abeoprs]-[0-9]+-[0-9A-Za-z\-]{10,}\b)"},
    SecretPattern{
        "a Slack webhook",
        R"(https://hooks\.slack\.com/services/T[A-Z0-9]{8,}/B[A-Z0-9]{8,}/[A-Za-z0-9]{24})"},
    SecretPattern{"an AWS access key id", R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b(?<!EXAMPLE))"},
    // The secret has no prefix of its own: only the name it is given in AWS's credentials
    // file and environment tells it apart.
    SecretPattern{"an AWS secret access key",
                  R"((?i)\baws_secret_access_key["']?[ \t]*[=:][ \t]*["']?)"
                  R"([A-Za-z0-9/+]{40}(?![A-Za-z0-9/+])(?<!EXAMPLEKEY))"},
    SecretPattern{"a Google API key", R"(\bAIza[0-9A-Za-z_\-]{35}(?![0-9A-Za-z_\-]))"},
    SecretPattern{"a Stripe secret key", R"(\b(?:sk|rk)_live_[0-9A-Za-z]{24,}\b)"},
    SecretPattern{"an npm token", R"(\bnpm_[A-Za-z0-9]{36}\b)"},
    SecretPattern{"a PyPI token", R"(\bpypi-AgEIcHlwaS5vcmc[A-Za-z0-9_\-]{50,})"},
    SecretPattern{"an Anthropic API key", R"(\bsk-ant-[a-z]{3,6}[0-9]{2}-[A-Za-z0-9_\-]{80,})"},
    SecretPattern{"an OpenAI API key", R"(\bsk-(?:proj|svcacct|admin)-[A-Za-z0-9_\-]{40,})"},
    SecretPattern{"an OpenAI API key", R"(\bsk-(?!([A-Za-z0-9])\1{47}\b)[A-Za-z0-9]{48}\b)"},
    // Three base64url parts, the first two JSON objects ("{\"" is eyJ), the last the
    // signature.
    SecretPattern{"a JSON Web Token",
                  R"(\beyJ[A-Za-z0-9_\-]{10,}\.eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{16,})"},
    // An HTTP header with its token. One with no digit is taken for a placeholder
    // (YOUR_ACCESS_TOKEN), as is a variable ($TOKEN, <token>), which the token's
    // characters leave out.
    SecretPattern{"a bearer token", R"((?i)\bauthorization[ \t]*:[ \t]*bearer[ \t]+)"
                                    R"((?=[a-z0-9._~+/\-]*[0-9])[a-z0-9._~+/\-]{16,})"},
    // scheme://user:password@host, a database's address among them (postgres://,
    // mysql://, mongodb+srv://, redis://:password@host). A password that is a variable
    // (${DB_PASSWORD}), a placeholder (<password>) or masked (****) holds none. Led by
    // "://" alone, which the engine looks for quickly; a scheme before it would be tried at
    // every letter of every text.
    SecretPattern{"a URL with a password",
                  R"(://[^\s:/?#@"'<>]{0,256}:)"
                  R"([^\s/?#@"'<>\$\{\*][^\s/?#@"'<>]{0,255}@[A-Za-z0-9\[])"},
};

#undef TESKPICK_ARMORED_KEY_BODY

}  // namespace

std::span<const SecretPattern> secret_patterns() { return kSecretPatterns; }

}  // namespace teskpick
