// TMainForm: what the player can do with the window.
#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Platform/OpenAddress.h"
#include "Platform/Process.h"
#include "Framework/ProcessExit.h"
#include "Core/Branding.h"
#include "Core/Languages.h"
#include "Window/MainWnd.h"
#include "Window/Links.h"
#include "Core/RunLog.h"
#include "Core/Settings.h"

void OpenLink(const std::string& address) {
  if (address.empty()) return;
  // The browser outlives the launcher; a failure to start it is ignored.
  platform::OpenAddress(address);
}

void TMainForm::StartBtnClick() {
  const std::string path = platform::JoinPath(platform::ExecutableFolder(), platform::NativePath(LauncherSettings().gameExe));
  // Only a game that is not the launcher itself is started.
  // The game is started with no arguments and outlives the launcher; a failure to
  // start it is ignored and the launcher closes all the same.
  if (path == platform::ExecutablePath()) {
    run_log::GameStarted(path, "the game's path names the launcher itself");
  } else {
    const auto started = platform::StartProcess(path, {}, platform::ProcessSession::Detached);
    run_log::GameStarted(path, started ? std::string() : started.Error().text);
  }
  if (TMainForm* backdrop = BackdropForm()) backdrop->Close();
}

void TMainForm::FullCheckBtnClick() {
  StartBtn->SetEnabled(false);
  FullCheckBtn->SetEnabled(false);
  Downloaded->Hide();
  StartUpdateRun(false, true);
}

void TMainForm::CloseBtnClick() { platform::EndProcess(platform::ExitReason::Closed); }

void TMainForm::MinBtnClick() {
  for (TMainForm* form : {BackdropForm(), InteractiveForm()}) {
    if (form != nullptr) form->window_->Minimize();
  }
}

void TMainForm::OpenLanguageLink(const std::array<std::string, 3>& addresses) {
  switch (language_) {
    case kEnglish: OpenLink(addresses[0]); return;
    case kPortuguese: OpenLink(addresses[1]); return;
    case kSpanish: OpenLink(addresses[2]); return;
    default: throw platform::Exception("No link for this lang!");
  }
}

void TMainForm::WebsiteBtnClick() { OpenLanguageLink(LauncherBranding().website); }
void TMainForm::PassRecoveryClick() { OpenLanguageLink(LauncherBranding().passRecovery); }
void TMainForm::DiscordBtnClick() { OpenLink(LauncherBranding().discord); }
void TMainForm::AccountBtnClick() { OpenLink(LauncherBranding().account); }
void TMainForm::YouTubeBtnClick() { OpenLink(LauncherBranding().youTube); }
void TMainForm::FbBtnClick() { OpenLink(LauncherBranding().facebook); }

void TMainForm::OpenNewsPage() {
  const platform::TRect place{Panel1->Left(), Panel1->Top(), Panel1->Left() + Panel1->Width(),
                              Panel1->Top() + Panel1->Height()};
  auto browser = std::make_unique<TNewsBrowser>(place);
  browser_.reset();  // the previous page is dropped
  browser->SetOnDocumentComplete([this](TNewsBrowser* sender) { BrowserDocumentComplete(sender); });
  browser->SetRegisterAsBrowser(true);
  browser->SetVisible(false);
  browser->Navigate2(LauncherSettings().newsUrl, TNewsBrowser::navNoHistory | TNewsBrowser::navNoReadFromCache);
  browser_ = std::move(browser);
}

void TMainForm::BrowserDocumentComplete(TNewsBrowser* browser) {
  if (browser == nullptr || browser->State() != TNewsBrowser::ReadyState::Complete) return;
  // A page that cannot be laid out leaves the place empty.
  if (!browser->LayOut(system_.Text(), lblStatus != nullptr ? lblStatus->Style().face : std::string(kFormFontFace))) {
    return;
  }
  browser->SetVisible(true);
  browser->BringToFront();  // above Panel1, which stays where it is
  Panel1->Invalidate();
}
