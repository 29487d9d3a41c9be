#pragma once
// The addresses the window's link buttons open: constants of this launcher, one
// table. The Website and PassRecovery links have one address per language
// (English, Portuguese, Spanish); an empty address opens nothing.

struct LauncherLinks {
  const char* website[3];
  const char* passRecovery[3];
  const char* discord;
  const char* account;
  const char* youTube;
  const char* facebook;
};

inline constexpr LauncherLinks kLauncherLinks{
    {"https://tarnholt.example/en/index", "https://tarnholt.example/en/index", "https://tarnholt.example/en/index"},
    {"https://chat.tarnholt.example/invite/support", "https://chat.tarnholt.example/invite/support",
     "https://chat.tarnholt.example/invite/support"},
    "https://chat.tarnholt.example/invite/community",
    "https://account.tarnholt.example/en/sign-in",
    "",
    "",
};

// Opens `address` in the user's default browser (platform::OpenAddress); does not
// wait and ignores a failure. An empty address does nothing.
void OpenLink(const char* address);
