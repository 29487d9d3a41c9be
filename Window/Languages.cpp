// TMainForm: the message table, the language choice and the six language buttons.
#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Core/Languages.h"
#include "Window/MainWnd.h"
#include "Core/Settings.h"
#include "Core/FileUtils.h"

namespace {

// The path is worked out anew from the launcher settings on each call, so loading and saving use
// the same file as long as the configured executable stays the same.
std::string LanguageFilePath() {
  return platform::NativePath(PathBesideGame(LauncherSettings().gameExe, "ULang.dat"));
}

}  // namespace

// Only stores the number. The message table and the controls keep their texts until ApplyLanguage
// runs.
void TMainForm::LoadLanguageChoice() {
  const auto bytes = platform::ReadFileBytes(LanguageFilePath(), 4096);
  if (!bytes) return;  // no file or unreadable: the language stays
  const auto language = ParseLanguageFile(*bytes);
  if (!language) return;
  // A hand-edited number without a complete block of texts keeps the language we
  // have, so that the window never shows an incomplete table.
  if (LanguageMessages(platform::ProcessResources(), *language).size() < kMessageCount) return;
  language_ = *language;
}

void TMainForm::SaveLanguageChoice() {
  const std::string text = LanguageFileText(language_);
  const std::string path = LanguageFilePath();
  if (const platform::Status written = platform::WriteFileAtomically(path, text.data(), text.size()); !written)
    throw platform::Exception("Cannot create file \"" + path + "\". " + written.Error().CodeText());
}

// Takes three consecutive pictures from the pack: the disabled one, one shared by up and down, and
// the one for the pointer over the button. With first_id 50 these are 50, 51 and 52. The picture
// now on show is replaced too, chosen by Enabled, so the button does not keep the old language's
// face until its next state change.
void TMainForm::ApplyPictures(TImgBtn& button, std::int32_t first_id, platform::TPngImage& work) {
  platform::TPicture picture;
  pack_.GetImage(first_id, work);
  picture.Assign(work);
  button.SetDisPict(&picture);
  if (!button.Enabled()) button.Picture().Assign(&picture);
  pack_.GetImage(first_id + 1, work);
  picture.Assign(work);
  button.SetUpPict(&picture);
  button.SetDownPict(&picture);
  if (button.Enabled()) button.Picture().Assign(&picture);
  pack_.GetImage(first_id + 2, work);
  picture.Assign(work);
  button.SetOverPict(&picture);
}

void TMainForm::ApplyLanguage(const std::string& status_suffix) {
  std::vector<std::string> texts = LanguageMessages(platform::ProcessResources(), language_);
  // One assignment under the table's lock: a run reading it meanwhile sees either
  // the old table or the new one, never a half-filled one.
  messages_.Assign(texts);
  const std::string face = texts.empty() ? std::string() : FontFaceOfEntry(texts[0]);
  const auto message = [&](std::size_t index) { return messages_.Get(index); };

  // A positive tag is the index of the status message, a negative one marks a message with text
  // appended, and 0 leaves the caption alone. Tag -5 with the suffix " 40%" shows message 5
  // followed by " 40%".
  const std::int64_t tag = lblStatus->Tag();
  if (tag > 0) lblStatus->SetCaption(message(static_cast<std::size_t>(tag)));
  if (tag < 0) lblStatus->SetCaption(message(static_cast<std::size_t>(-tag)) + status_suffix);

  for (TFormLabel* label :
       {lblStatus, downloadStatus, speedStatus, totalProgress, fileProgress, Media, PassRecovery, Info, Downloaded}) {
    label->SetFontFace(face);
  }
  fileProgress->SetCaption(message(11));
  totalProgress->SetCaption(message(12));
  Media->SetCaption(message(17));
  PassRecovery->SetCaption(message(18));
  Info->SetCaption(message(19));
  Downloaded->SetCaption(message(20));

  platform::TPngImage work;
  // The language number is the offset into the pack: for language 0 the first button takes
  // pictures 50 to 52 and the second 53 to 55.
  ApplyPictures(*FullCheckBtn, language_ + 50, work);
  ApplyPictures(*StartBtn, language_ + 53, work);
  OpenNewsPage();
}

// Both kinds of button apply a new language, but a Backdrop button then changes the background
// without saving, while a Switch button writes the choice to the file, even when the language was
// already the current one.
void TMainForm::ChangeLanguage(std::int32_t tag, LanguageButton kind) {
  if (tag != language_) {
    std::string suffix;
    const std::int64_t status_tag = lblStatus->Tag();
    // Must come before ApplyLanguage: the caption still begins with the old language's message,
    // and that text is gone once the table is replaced.
    if (status_tag < 0) suffix = StatusSuffix(lblStatus->Caption(), messages_.Get(static_cast<std::size_t>(-status_tag)));
    language_ = tag;
    ApplyLanguage(suffix);
  } else if (kind == LanguageButton::Backdrop) {
    return;
  }
  if (kind == LanguageButton::Backdrop) {
    TMainForm* backdrop = BackdropForm();
    if (backdrop == nullptr) throw platform::Exception("Wrong Form");
    backdrop->SwitchBackdrop(tag == kEnglish ? -1 : tag == kPortuguese ? -2 : -3);
  } else {
    // A failed write throws here, when the window already shows the new language.
    SaveLanguageChoice();
  }
}

void TMainForm::engBtnClick() { ChangeLanguage(static_cast<std::int32_t>(engBtn->Tag()), LanguageButton::Backdrop); }
void TMainForm::secondlangBtnClick() {
  ChangeLanguage(static_cast<std::int32_t>(secondlangBtn->Tag()), LanguageButton::Backdrop);
}
void TMainForm::thirdlangBtnClick() {
  ChangeLanguage(static_cast<std::int32_t>(thirdlangBtn->Tag()), LanguageButton::Backdrop);
}
void TMainForm::SwitchBtn_ENClick() {
  ChangeLanguage(static_cast<std::int32_t>(SwitchBtn_EN->Tag()), LanguageButton::Switch);
}
void TMainForm::SwitchBtn_PTClick() {
  ChangeLanguage(static_cast<std::int32_t>(SwitchBtn_PT->Tag()), LanguageButton::Switch);
}
void TMainForm::SwitchBtn_SPClick() {
  ChangeLanguage(static_cast<std::int32_t>(SwitchBtn_SP->Tag()), LanguageButton::Switch);
}
