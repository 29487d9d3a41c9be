/*
 * Builds the text of an NSIS setup script from a SetupFacts and returns it as one string, touching
 * no file. SetupScript writes the installer's part first and then the uninstaller's, and passes
 * the studio's texts through NsisString, directly or through its `with` helper, so that a name is
 * not read as script. WindowsFileName fits the product name for a folder and a registry key, and
 * LauncherOwnFiles lists what the uninstaller deletes. The two halves of the script meet in the
 * registry, where setup leaves SetupMadeFolder for the uninstaller.
 */
#include "Tools/packsmith/SetupScript.h"

#include <algorithm>
#include <sstream>

#include "Framework/Exception.h"
#include "Platform/UpdateScript.h"
#include "Engine/Removal/DroppedFiles.h"
#include "Engine/List/ListSignature.h"
#include "Core/LauncherLock.h"

namespace packsmith {
namespace {

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The uninstaller's registration, under HKCU.
std::string UninstallKey(const SetupFacts& facts) {
  // A "\" in the product would open a subkey; WindowsFileName turns it into "_". A changed product
  // name gives another key, so setup then no longer finds the earlier installation.
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + WindowsFileName(facts.product);
}

}  // namespace

std::string NsisString(const std::string& text) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A line break would end the script's line inside the string. The cast matters where char is
    // signed: bytes of multi-byte UTF-8 characters would be negative and count as control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      throw platform::Exception("a text for the setup holds a control character");
    }
    if (c == '$') {
      quoted += "$$";
    } else if (c == '{' && i > 0 && text[i - 1] == '$') {
      // The test looks at the source text, not at `quoted`: "a${b" becomes "a$$${U+7B}b", while a
      // "{" elsewhere stays as it is.
      quoted += "${U+7B}";
    } else if (c == '"') {
      quoted += "$\\\"";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string WindowsFileName(const std::string& name) {
  std::string result;
  for (const char c : name) {
    // Each refused character becomes one "_" and the trimming follows: "Who? ." ends as "Who_",
    // and "..." as "Game".
    const bool refused = static_cast<unsigned char>(c) < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    result += refused ? '_' : c;
  }
  while (!result.empty() && (result.back() == '.' || result.back() == ' ')) result.pop_back();
  while (!result.empty() && result.front() == ' ') result.erase(0, 1);
  return result.empty() ? "Game" : result;
}

std::vector<std::string> LauncherOwnFiles(const std::string& launcher_name, const std::string& game_exe) {
  std::vector<std::string> files = {launcher_name, launcher_name + ".new", kLauncherLockName, "update.bat",
                                    platform::kUpdateFailedName};
  const std::string game = Backslashed(game_exe);
  const auto slash = game.rfind('\\');
  // Keeps the final "\" so that names can be appended: "bin/Game.exe" gives "bin\" and then
  // "bin\data.dat", while "Game.exe" gives an empty folder and plain "data.dat". The game's
  // program itself is not in the list.
  const std::string folder = slash == std::string::npos ? "" : game.substr(0, slash + 1);
  for (const char* name : {"data.dat", kReleaseFileName, "ULang.dat", kKeptListFileName, kPendingRemovalsFileName}) {
    files.push_back(folder + name);
  }
  return files;
}

std::string SetupScript(const SetupFacts& facts) {
  // "RAW" + the escaped text, in double quotes: RAW is the script's own ($INSTDIR).
  const auto with = [](const std::string& raw, const std::string& text) {
    // substr(1) drops the opening quote and keeps the closing one, so "$INSTDIR\" and "a.exe"
    // share one pair of quotes: "$INSTDIR\a.exe". `raw` is not escaped and must never come from
    // the studio.
    return "\"" + raw + NsisString(text).substr(1);
  };
  const std::string key = NsisString(UninstallKey(facts));
  const std::string launcher = with("$INSTDIR\\", facts.launcherName);
  const std::string start_menu_link = with("$SMPROGRAMS\\", facts.shortcutName + ".lnk");
  const std::string desktop_link = with("$DESKTOP\\", facts.shortcutName + ".lnk");
  std::string ampersands;
  // NSIS takes a second form of Name with "&" doubled, because a single one marks a shortcut
  // letter in dialog texts: "Cat & Dog" becomes "Cat && Dog".
  for (const char c : facts.product) ampersands += c == '&' ? std::string("&&") : std::string(1, c);
  std::ostringstream s;
  s << "; Written by packsmith setup from the launcher's own resources.\n"
    << "Unicode true\n"
    // A 64-bit setup for the 64-bit launcher: it runs wherever the launcher does.
    << "Target amd64-unicode\n"
    << "ManifestDPIAware true\n"
    << "RequestExecutionLevel user\n"
    << "SetCompressor /SOLID lzma\n"
    << "!include \"MUI2.nsh\"\n!include \"FileFunc.nsh\"\n!include \"LogicLib.nsh\"\n!include \"Sections.nsh\"\n\n"
    << "Name " << NsisString(facts.product) << " " << NsisString(ampersands) << "\n"
    << "OutFile " << NsisString(facts.outputFile) << "\n"
    << "InstallDir " << with("$LOCALAPPDATA\\Programs\\", WindowsFileName(facts.product)) << "\n";
  if (!facts.publisher.empty()) s << "BrandingText " << NsisString(facts.publisher) << "\n";
  // The MUI defines must precede the page macros that read them, and the language macro follows
  // the pages. In the launcher section, MadeFolder is settled before SetOutPath, which creates
  // $INSTDIR: tested later, the folder would already exist and never count as made by setup. When
  // the registry already names the same folder, the stored answer is used instead.
  s << "!define MUI_ICON " << NsisString(facts.iconFile) << "\n"
    << "!define MUI_UNICON " << NsisString(facts.iconFile) << "\n"
    << "!define MUI_ABORTWARNING\n"
    << "!define MUI_COMPONENTSPAGE_NODESC\n"
    << "!insertmacro MUI_PAGE_DIRECTORY\n"
    << "!insertmacro MUI_PAGE_COMPONENTS\n"
    << "!insertmacro MUI_PAGE_INSTFILES\n"
    << "!define MUI_FINISHPAGE_RUN\n"
    << "!define MUI_FINISHPAGE_RUN_TEXT \"Start now\"\n"
    << "!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher\n"
    << "!insertmacro MUI_PAGE_FINISH\n"
    << "!insertmacro MUI_UNPAGE_CONFIRM\n"
    << "!insertmacro MUI_UNPAGE_COMPONENTS\n"
    << "!insertmacro MUI_UNPAGE_INSTFILES\n"
    << "!insertmacro MUI_LANGUAGE \"English\"\n\n"
    // Whether setup made the installation folder: only such a folder is ever
    // emptied by the uninstaller. A second setup into the same folder keeps what
    // the first one found.
    << "Var MadeFolder\n\n"
    << "Function StartLauncher\n"
    << "  SetOutPath \"$INSTDIR\"\n"
    << "  Exec '\"$INSTDIR\\" << NsisString(facts.launcherName).substr(1, NsisString(facts.launcherName).size() - 2)
    << "\"'\n"
    << "FunctionEnd\n\n"
    << "Section \"!Launcher\" SecLauncher\n"
    << "  SectionIn RO\n"
    << "  StrCpy $MadeFolder 0\n"
    << "  ReadRegStr $0 HKCU " << key << " \"InstallLocation\"\n"
    << "  ${If} $0 == $INSTDIR\n"
    << "    ReadRegDWORD $MadeFolder HKCU " << key << " \"SetupMadeFolder\"\n"
    << "  ${ElseIfNot} ${FileExists} \"$INSTDIR\\*.*\"\n"
    << "    StrCpy $MadeFolder 1\n"
    << "  ${EndIf}\n"
    << "  SetOutPath \"$INSTDIR\"\n"
    << "  SetOverwrite on\n"
    << "  File " << with("/oname=", facts.launcherName) << " " << NsisString(facts.launcherFile) << "\n"
    << "  WriteUninstaller \"$INSTDIR\\uninstall.exe\"\n"
    << "  CreateShortcut " << start_menu_link << " " << launcher << " \"\" " << launcher << " 0\n"
    << "  WriteRegStr HKCU " << key << " \"DisplayName\" " << NsisString(facts.product) << "\n";
  if (!facts.publisher.empty()) s << "  WriteRegStr HKCU " << key << " \"Publisher\" " << NsisString(facts.publisher) << "\n";
  if (!facts.version.empty()) s << "  WriteRegStr HKCU " << key << " \"DisplayVersion\" " << NsisString(facts.version) << "\n";
  if (!facts.website.empty()) s << "  WriteRegStr HKCU " << key << " \"URLInfoAbout\" " << NsisString(facts.website) << "\n";
  // EstimatedSize is in kilobytes, hence /S=0K, and is measured once the launcher and the
  // uninstaller are in place. .onInit runs before the sections but stands after them, since
  // ${SecDesktop} is defined only once its section has been read. It swaps in the registered
  // folder only while $INSTDIR equals the default.
  s << "  WriteRegStr HKCU " << key << " \"DisplayIcon\" " << with("$INSTDIR\\", facts.launcherName + ",0") << "\n"
    << "  WriteRegStr HKCU " << key << " \"InstallLocation\" \"$INSTDIR\"\n"
    << "  WriteRegStr HKCU " << key << " \"UninstallString\" '\"$INSTDIR\\uninstall.exe\"'\n"
    << "  WriteRegStr HKCU " << key << " \"QuietUninstallString\" '\"$INSTDIR\\uninstall.exe\" /S'\n"
    << "  WriteRegDWORD HKCU " << key << " \"NoModify\" 1\n"
    << "  WriteRegDWORD HKCU " << key << " \"NoRepair\" 1\n"
    << "  WriteRegDWORD HKCU " << key << " \"SetupMadeFolder\" $MadeFolder\n"
    << "  ${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2\n"
    << "  IntFmt $0 \"0x%08X\" $0\n"
    << "  WriteRegDWORD HKCU " << key << " \"EstimatedSize\" \"$0\"\n"
    << "SectionEnd\n\n"
    << "Section \"Desktop shortcut\" SecDesktop\n"
    << "  CreateShortcut " << desktop_link << " " << launcher << " \"\" " << launcher << " 0\n"
    << "SectionEnd\n\n"
    // A second setup goes where the first one installed, unless /D names a folder
    // (InstallDirRegKey would take the key's "$" characters literally).
    << "Function .onInit\n"
    // The studio's names never pass through a macro's parameters, which would
    // read their "$" once more: they are copied into a variable first.
    << "  StrCpy $1 " << with("$LOCALAPPDATA\\Programs\\", WindowsFileName(facts.product)) << "\n"
    << "  ${If} $INSTDIR == $1\n"
    << "    ReadRegStr $0 HKCU " << key << " \"InstallLocation\"\n"
    << "    ${If} $0 != \"\"\n"
    << "      StrCpy $INSTDIR $0\n"
    << "    ${EndIf}\n"
    << "  ${EndIf}\n"
    // A deployment that wants no desktop shortcut says so as the player would.
    << "  ${GetParameters} $0\n"
    << "  ClearErrors\n"
    << "  ${GetOptions} $0 \"/NODESKTOP\" $1\n"
    << "  ${IfNot} ${Errors}\n"
    << "    !insertmacro UnselectSection ${SecDesktop}\n"
    << "  ${EndIf}\n"
    << "FunctionEnd\n\n"
    // The uninstaller: the launcher's own files always, the game's on request.
    << "Section \"-un.Launcher\"\n";
  for (const std::string& file : LauncherOwnFiles(facts.launcherName, facts.gameExe)) {
    s << "  Delete " << with("$INSTDIR\\", file) << "\n";
  }
  // Sections run in the order written. The game section is off by default (/o), and the folder
  // section comes last, when the files deleted before it no longer keep a folder from being empty.
  s << "  Delete \"$INSTDIR\\uninstall.exe\"\n"
    << "  Delete " << start_menu_link << "\n"
    << "  Delete " << desktop_link << "\n"
    << "  DeleteRegKey HKCU " << key << "\n"
    << "SectionEnd\n\n"
    << "Section /o \"un.The game's files\" SecGame\n"
    << "  ${If} $MadeFolder == 1\n"
    << "    RMDir /r \"$INSTDIR\"\n"
    << "  ${Else}\n"
    << "    DetailPrint \"The game's files stay: setup did not make $INSTDIR\"\n"
    << "  ${EndIf}\n"
    << "SectionEnd\n\n"
    << "Section \"-un.Folder\"\n";
  // Folders left empty, deepest first; never one that still holds anything.
  std::string folder = Backslashed(facts.gameExe);
  // "bin\x64\Game.exe" is cut to "bin\x64", then to "bin", which has no "\" left and ends the
  // loop. "Game.exe" writes no line here.
  for (auto slash = folder.rfind('\\'); slash != std::string::npos; slash = folder.rfind('\\')) {
    folder.resize(slash);
    s << "  RMDir " << with("$INSTDIR\\", folder) << "\n";
  }
  // The uninstaller is a separate program, so setup's MadeFolder value is not carried over.
  // un.onInit reads it before any section runs; later would be too late, because the first section
  // deletes the key that holds it.
  s << "  RMDir \"$INSTDIR\"\n"
    << "SectionEnd\n\n"
    << "Function un.onInit\n"
    << "  ReadRegDWORD $MadeFolder HKCU " << key << " \"SetupMadeFolder\"\n"
    << "  ${GetParameters} $0\n"
    << "  ClearErrors\n"
    << "  ${GetOptions} $0 \"/REMOVEGAME\" $1\n"
    << "  ${IfNot} ${Errors}\n"
    << "    !insertmacro SelectSection ${SecGame}\n"
    << "  ${EndIf}\n"
    << "FunctionEnd\n\n";
  return s.str();
}

}  // namespace packsmith
