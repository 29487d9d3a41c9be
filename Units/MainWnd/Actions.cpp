// TMainForm: what the player can do with the window.
#include <spawn.h>

#include <cstring>

#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Platform/ProcessExit.h"
#include "Units/Languages.h"
#include "Units/MainWnd.h"
#include "Units/MainWnd/Links.h"
#include "Units/Settings.h"

extern char** environ;

namespace {

// Starts `path` (no arguments, the launcher's folder and environment) without a
// shell and without waiting; a failure to start is ignored.
void StartProgram(const std::string& path) {
  // posix_spawn wants writable argument strings and a null pointer at the end of the list, so the
  // path is copied into a string of its own.
  std::string program = path;
  char* arguments[] = {program.data(), nullptr};
  pid_t child = 0;
  posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ);
}

}  // namespace

void OpenLink(const char* address) {
  if (address == nullptr || *address == '\0') return;
  std::string program = "xdg-open";
  std::string argument = address;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  // The p variant looks xdg-open up in PATH; the address is passed as one argument with no shell
  // in between, so its characters need no quoting.
  posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ);
}

void TMainForm::StartBtnClick() {
  const std::string path = platform::ExecutableFolder() + platform::NativePath(LauncherSettings().gameExe);
  // Only a game that is not the launcher itself is started.
  if (path != platform::ExecutablePath()) StartProgram(path);
  // Reached whether or not a game was started: the window closes in both cases.
  if (TMainForm* backdrop = BackdropForm()) backdrop->Close();
}

void TMainForm::FullCheckBtnClick() {
  // Both buttons are disabled before the run starts, so a second click cannot ask for another one
  // meanwhile.
  StartBtn->SetEnabled(false);
  FullCheckBtn->SetEnabled(false);
  Downloaded->Hide();
  StartUpdateRun(false, true);
}

void TMainForm::CloseBtnClick() { platform::EndProcess(platform::ExitReason::Closed); }

void TMainForm::MinBtnClick() {
  for (TMainForm* form : {BackdropForm(), InteractiveForm()}) {
    // Either form may not exist yet or any more.
    if (form != nullptr) form->window_->Minimize();
  }
}

// The index follows the order of the address tables: English 0, Portuguese 1, Spanish 2. Another
// language value throws instead of opening a wrong page.
void TMainForm::OpenLanguageLink(const char* const* addresses) {
  switch (language_) {
    case kEnglish: OpenLink(addresses[0]); return;
    case kPortuguese: OpenLink(addresses[1]); return;
    case kSpanish: OpenLink(addresses[2]); return;
    default: throw platform::Exception("No link for this lang!");
  }
}

void TMainForm::WebsiteBtnClick() { OpenLanguageLink(kLauncherLinks.website); }
void TMainForm::PassRecoveryClick() { OpenLanguageLink(kLauncherLinks.passRecovery); }
void TMainForm::DiscordBtnClick() { OpenLink(kLauncherLinks.discord); }
void TMainForm::AccountBtnClick() { OpenLink(kLauncherLinks.account); }
void TMainForm::YouTubeBtnClick() { OpenLink(kLauncherLinks.youTube); }
void TMainForm::FbBtnClick() { OpenLink(kLauncherLinks.facebook); }

void TMainForm::OpenNewsPage() {
  const platform::TRect place{Panel1->Left(), Panel1->Top(), Panel1->Left() + Panel1->Width(),
                              Panel1->Top() + Panel1->Height()};
  auto browser = std::make_unique<TNewsBrowser>(place);
  browser_.reset();  // the previous page is dropped
  // The handler is set before Navigate2 so that no completion is missed. It works on the sender it
  // is given, since browser_ stays empty until the last line.
  browser->SetOnDocumentComplete([this](TNewsBrowser* sender) { BrowserDocumentComplete(sender); });
  browser->SetRegisterAsBrowser(true);
  browser->SetVisible(false);
  browser->Navigate2(LauncherSettings().newsUrl, TNewsBrowser::navNoHistory | TNewsBrowser::navNoReadFromCache);
  browser_ = std::move(browser);
}

void TMainForm::BrowserDocumentComplete(TNewsBrowser* browser) {
  // Until the page is complete the browser stays hidden as OpenNewsPage left it, and Panel1 keeps
  // the place.
  if (browser == nullptr || browser->State() != TNewsBrowser::ReadyState::Complete) return;
  browser->SetVisible(true);
  browser->BringToFront();  // above Panel1, which stays where it is
  Panel1->Invalidate();
}
