#include "secret_patterns.hpp"

#include <array>

namespace teskpick {
namespace {

// Lengths are the published ones; the word boundaries keep a longer run of letters (a
// hash, an identifier that happens to start the same way) from counting.
constexpr std::array kSecretPatterns{
    SecretPattern{"a private key", R"(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----)"},
    SecretPattern{"a GitHub token", R"(\bgh[pousr]_[A-Za-z0-9]{36}\b)"},
    SecretPattern{"a GitHub token", R"(\bgithub_pat_[A-Za-z0-9]{22}_[A-Za-z0-9]{59}\b)"},
    SecretPattern{"a GitLab token", R"(\bglpat-[A-Za-z0-9_\-]{20}(?:[A-Za-z0-9_.\-]*)\b)"},
    SecretPattern{"a Slack token", R"(\bxox[abeoprs]-[0-9]+-[0-9A-Za-z\-]{10,}\b)"},
    SecretPattern{
        "a Slack webhook",
        R"(https://hooks\.slack\.com/services/T[A-Z0-9]{8,}/B[A-Z0-9]{8,}/[A-Za-z0-9]{24})"},
    SecretPattern{"an AWS access key id", R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)"},
    SecretPattern{"a Google API key", R"(\bAIza[0-9A-Za-z_\-]{35}(?![0-9A-Za-z_\-]))"},
    SecretPattern{"a Stripe secret key", R"(\b(?:sk|rk)_live_[0-9A-Za-z]{24,}\b)"},
    SecretPattern{"an npm token", R"(\bnpm_[A-Za-z0-9]{36}\b)"},
    SecretPattern{"a PyPI token", R"(\bpypi-AgEIcHlwaS5vcmc[A-Za-z0-9_\-]{50,})"},
};

}  // namespace

std::span<const SecretPattern> secret_patterns() { return kSecretPatterns; }

}  // namespace teskpick
