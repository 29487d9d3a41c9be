/*
 * Holds the text of every help page in one table and forms the printed help from it. Each row has
 * a command's name, its synopsis and its explanation. FindCommandHelp looks a row up by name,
 * CommandUsage lays one row out as a page, and OverallUsage lists the synopses of all rows. The
 * commands' argument parsing takes its synopsis from the same rows, so a change to a synopsis here
 * shows there too. Nothing here prints: the functions return strings or pointers into the table.
 */
#include "Tools/packsmith/Help.h"

namespace packsmith {

// The single source of the help text. The order of the rows is the order in which OverallUsage
// lists the commands, with help itself last. A new command needs a row here before its code can
// look up a synopsis, and a renamed one must change its name in both places, because the lookup
// goes by that string alone. The option lists are plain text, not derived from the options that
// the commands declare: adding an option to a command's specs makes it accepted but does not make
// it appear on its page.
const std::vector<CommandHelp>& CommandHelps() {
  // Built on the first call and kept until the program ends; the language makes that first
  // construction happen once even when threads race for it. The rows must keep a common shape. A
  // synopsis starts with "packsmith", has no "usage:" before it and no newline in it, since the
  // functions below add those. A page text breaks its own lines with \n but leaves out the last
  // one, which CommandUsage appends. Neighbouring literals join without a separator, so a synopsis
  // split over two source lines needs the space at the end of the first. Sizes in the pages are
  // typed by hand and must agree with each other: 48 frames of 57 rows are the 2736 given for the
  // Start button's strip.
  static const std::vector<CommandHelp> helps = {
      {"settings",
       "packsmith settings LAUNCHER [--news URL] [--server URL] [--shortcut NAME] [--no-shortcut 0|1] "
       "[--reserved 0|1] [--game-exe PATH] [--force]",
       "Writes the settings that the launcher reads at start. Only the options given\n"
       "change; the others keep the launcher's current values. A launcher without\n"
       "settings needs all six.\n"
       "\n"
       "  --news URL          the news page shown in the launcher's window\n"
       "  --server URL        the update server's base address; it must end with \"/\"\n"
       "                      (the launcher fetches URL + \"files.xml\" and every game\n"
       "                      file from below it)\n"
       "  --shortcut NAME     the name of the desktop shortcut the launcher makes; no\n"
       "                      \"/\" and no control characters; empty for none\n"
       "  --no-shortcut 0|1   1: the launcher never makes the desktop shortcut;\n"
       "                      0: it makes it at start\n"
       "  --reserved 0|1      a flag handed to the update run that starts with the\n"
       "                      window; nothing depends on it yet, so write 0\n"
       "  --game-exe PATH     the game's program, relative to the launcher's folder\n"
       "                      (game/tarnholt or bin\\tarnholt.exe); no absolute path and\n"
       "                      no \"..\". Its folder also holds data.dat and ULang.dat.\n"
       "  --force             replace a read-only launcher (it stays read-only)\n"
       "\n"
       "Options may be written --name value or --name=value. LAUNCHER may be a\n"
       "symbolic link: the file it points to is written and the link stays."},
      {"pack", "packsmith pack LAUNCHER DIR [--merge] [--no-check] [--force]",
       "Builds the skin's image pack from DIR's <identifier>.png files (-1.png,\n"
       "54.png, ...) and writes it into the launcher. Each image is checked against\n"
       "what the window does with it:\n"
       "\n"
       "  -1, -2, -3         window backgrounds: 1140 x 720 with an alpha channel\n"
       "  L+50, L+51, L+52   Full check pictures: 19 x 17\n"
       "  L+54               the Start button's animation: an 8-bit RGB or RGBA strip\n"
       "                     of 48 frames of 330 x 57, so 330 x 2736 (packsmith strip\n"
       "                     makes one from frames)\n"
       "  L+53, L+55         the Start button's other pictures: 330 x 57, or a strip\n"
       "                     like L+54\n"
       "\n"
       "for the languages L = 0 (English), 100 (Portuguese) and 200 (Spanish). Other\n"
       "identifiers are packed with a note. The pack must hold every image the window\n"
       "needs: a folder that lacks one is refused, each missing image named, unless\n"
       "--merge is given.\n"
       "\n"
       "  --merge      keep the launcher's current images for the identifiers DIR\n"
       "               lacks (DIR's images replace those with their identifiers)\n"
       "  --no-check   pack every image the launcher can decode, whatever its size,\n"
       "               and do not ask for the window's images (other layouts)\n"
       "  --force      replace a read-only launcher (it stays read-only)\n"
       "\n"
       "packsmith export writes a launcher's current images to a folder: the\n"
       "starting point of a new skin."},
      {"export", "packsmith export LAUNCHER DIR [--force]",
       "Writes every image of the launcher's pack to DIR as <identifier>.png, byte\n"
       "for byte as packed (DIR is made when it does not exist). Start a new skin\n"
       "from the build's own: export it, change the images, pack the folder back.\n"
       "\n"
       "  --force   replace read-only image files"},
      {"branding",
       "packsmith branding LAUNCHER [--product NAME] [--publisher NAME] [--version TEXT] [--caption TEXT] "
       "[--message-title TEXT] [--shortcut-comment TEXT] [--news-place X,Y,W,H] [--force]",
       "Writes the studio's names into the launcher. Only the options given change;\n"
       "the others keep the launcher's current values (the build's: product\n"
       "\"Tarnholt\", no publisher or version, caption and message title \"Tarnholt\",\n"
       "shortcut comment \"Play Tarnholt\").\n"
       "\n"
       "  --product NAME            the game's name: what launcher --version prints and\n"
       "                            the folder of the player's run log; the caption,\n"
       "                            message title, shortcut comment (\"Play NAME\") and\n"
       "                            the shortcut's name that still show the old name\n"
       "                            take it up, unless given in the same call\n"
       "  --publisher NAME          the studio, printed by launcher --version\n"
       "  --version TEXT            the game's own version, printed by launcher --version\n"
       "  --caption TEXT            the window's caption (taskbar, window list)\n"
       "  --message-title TEXT      the title of the launcher's message boxes\n"
       "  --shortcut-comment TEXT   the desktop shortcut's comment\n"
       "  --news-place X,Y,W,H      where the window shows the news page, in pixels\n"
       "                            of the 1140 x 720 window (default 1182,566,263,160,\n"
       "                            outside it: no news shown)\n"
       "  --force                   replace a read-only launcher\n"
       "\n"
       "Each text is one line of at most 200 bytes, not empty."},
      {"icon", "packsmith icon LAUNCHER ICON.png [--force]",
       "Writes the studio's icon into the launcher: the icon of its windows (taskbar,\n"
       "window list, title bars) and of the shortcuts it makes, and on a Windows\n"
       "launcher.exe the program's own icon too. ICON.png is a square PNG of 16 to\n"
       "256 pixels a side (256 x 256 with an alpha channel shows best); it is stored\n"
       "as given. Without one the launcher shows the build's emblem.\n"
       "\n"
       "  --force   replace a read-only launcher (it stays read-only)"},
      {"links",
       "packsmith links LAUNCHER [--website URL] [--pass-recovery URL] [--discord URL] [--account URL] "
       "[--youtube URL] [--facebook URL] [--force]",
       "Writes the addresses the window's link buttons open. Only the options given\n"
       "change; the others keep the launcher's current values.\n"
       "\n"
       "  --website URL         the game's web site, for every language;\n"
       "                        --website-en, --website-pt, --website-es for one\n"
       "  --pass-recovery URL   the help link under the buttons, for every language;\n"
       "                        --pass-recovery-en, -pt, -es for one\n"
       "  --discord URL         the community chat\n"
       "  --account URL         the account service's sign-in page\n"
       "  --youtube URL         the video channel\n"
       "  --facebook URL        the social network page\n"
       "  --force               replace a read-only launcher\n"
       "\n"
       "An address starts with https:// or http:// and holds no spaces; an empty one\n"
       "(--youtube=) makes its button open nothing."},
      {"check", "packsmith check LAUNCHER",
       "Checks a launcher before it ships and prints one line for each thing to fix:\n"
       "settings missing or still the build's (news, server, game-exe); the product\n"
       "name, caption, message title or shortcut comment still the build's; links\n"
       "still opening tarnholt.example; the icon still the build's emblem (packsmith\n"
       "icon); an image the window needs missing or of the\n"
       "wrong size; and whatever the launcher's own update would refuse on its server,\n"
       "judged by the launcher's own code: files.xml that cannot be fetched or read;\n"
       "for a launcher that trusts a key, files.xml.sig missing, by another key, not\n"
       "matching the list or expired, or entries without a SHA-256; a signature served\n"
       "to a launcher that trusts no key; a listed launcher (publish --self) that is\n"
       "not this one; the game executable not listed; for launcher.exe, a signature\n"
       "that no longer matches the file (packsmith sign). Notes name the window's\n"
       "images still the build's default skin and an unsigned launcher.exe. Exit\n"
       "status 0 when the launcher is ready to ship, 1 when something is to fix."},
      {"keys", "packsmith keys LAUNCHER PUBLIC_KEY [PUBLIC_KEY] [--force]",
       "Writes the public keys the launcher trusts into it, replacing the ones it had.\n"
       "A launcher with trusted keys accepts an update list only with a valid\n"
       "files.xml.sig beside it, signed by one of them (publish --sign), not expired\n"
       "and not older than a release it accepted before. Give two keys to rotate:\n"
       "the current one and the next. PUBLIC_KEY is a PEM file (publish keygen\n"
       "writes it as KEY_FILE.pub). docs/signing.md tells more.\n"
       "\n"
       "  --force   replace a read-only launcher (it stays read-only)"},
      {"show", "packsmith show LAUNCHER",
       "Prints the launcher's settings, its branding, its image pack's entries\n"
       "(identifier, size, offset), the images the window needs that the pack\n"
       "lacks, and the keys it trusts. `launcher --show-settings` prints what the\n"
       "launcher itself reads back, with the settings named the same way."},
      {"strip", "packsmith strip FRAMES_DIR OUT.png [--force]",
       "Builds an animated button's frame strip from plain frames. FRAMES_DIR holds\n"
       "0.png, 1.png, ... up to the last frame, all of one size and nothing else.\n"
       "The strip is one frame wide and all frames tall: the top frame as it is, then\n"
       "for each further frame the XOR of its colour bytes with the frame before.\n"
       "Every frame shows the alpha of frame 0, so frames must not differ in alpha.\n"
       "The Start button (images L+53 to L+55) takes 48 frames of 330 x 57.\n"
       "\n"
       "  --force   replace a read-only OUT.png"},
      {"unstrip", "packsmith unstrip STRIP.png OUT_DIR [--frames N] [--force]",
       "Takes a frame strip apart into OUT_DIR/0.png, 1.png, ... (the folder is made\n"
       "when it does not exist). The frames come back exactly as strip made them.\n"
       "\n"
       "  --frames N   the number of frames in the strip (default 48, the Start\n"
       "               button's)\n"
       "  --force      replace read-only frame files"},
      {"sign", "packsmith sign FILE --cert CERT.pem --key KEY.pem [--timestamp URL]",
       "Signs a Windows executable (launcher.exe, setup.exe) with the studio's\n"
       "code-signing certificate: an Authenticode signature with SHA-256, made by\n"
       "osslsigncode (Debian package osslsigncode). A signature already there is\n"
       "replaced. A launcher's signature shows the game's name and web site.\n"
       "\n"
       "The signature covers every byte packsmith writes into a launcher, so brand\n"
       "first, then sign: any later packsmith change removes the signature (packsmith\n"
       "warns), and packsmith check tells an unsigned or broken one.\n"
       "\n"
       "  --cert CERT.pem    the signing certificate, followed by its chain\n"
       "  --key KEY.pem      its private key (not protected by a pass phrase)\n"
       "  --timestamp URL    an RFC 3161 time-stamping service: the signature stays\n"
       "                     valid after the certificate expires"},
      {"setup", "packsmith setup LAUNCHER.EXE SETUP.EXE [--cert CERT.pem --key KEY.pem [--timestamp URL]]",
       "Makes a setup program for the branded Windows launcher with NSIS (makensis,\n"
       "Debian package nsis). Its name, publisher, version, web site and icon are the\n"
       "launcher's own (packsmith branding, settings); the launcher keeps its file\n"
       "name. The setup installs for the current user without administrator rights\n"
       "into %LOCALAPPDATA%\\Programs\\<game> (the player may choose another folder),\n"
       "makes the Start menu entry and the desktop shortcut (which the player may\n"
       "untick), registers the uninstaller in the user's Apps list, and offers to\n"
       "start the launcher. Run over an installation, it updates the launcher in\n"
       "place. /S installs silently (/NODESKTOP: no desktop shortcut; /D=FOLDER,\n"
       "last, chooses the folder).\n"
       "\n"
       "The uninstaller removes the launcher's own files, the shortcuts and the\n"
       "registration. The game's files go only when the player ticks them\n"
       "(silently: uninstall.exe /S /REMOVEGAME), and only from a folder setup made:\n"
       "a folder that existed before keeps everything but the launcher's files.\n"
       "\n"
       "  --cert CERT.pem, --key KEY.pem   sign the launcher (in place, so that the\n"
       "                                   launcher you publish is the one installed),\n"
       "                                   then the setup (see packsmith help sign)\n"
       "  --timestamp URL                  a time-stamping service for both"},
      {"help", "packsmith help [COMMAND]", "Prints the overview, or the page of one command."},
  };
  // A reference to the one table, not a copy. The vector is const and never grows, so pointers to
  // its rows stay valid until the program ends.
  return helps;
}

// Searches the rows from the top and returns the first whose name matches. The caller gets a
// pointer into the static table and must not delete it. A name that comes from the user has to be
// tested for null before use; the commands' own parsing passes fixed names and relies on their
// rows being present, so removing the row for "settings" or "show" would break those commands even
// though the code still compiles.
const CommandHelp* FindCommandHelp(const std::string& command) {
  for (const CommandHelp& help : CommandHelps()) {
    // `command` is a std::string, so this compares characters, not addresses. The match is exact
    // and case-sensitive: "show" finds its row, while "Show", "sho" and an empty string find none.
    if (command == help.name) return &help;
  }
  // Null tells the caller that no command has this name; it is an answer, not an error, and
  // nothing is thrown.
  return nullptr;
}

// Puts the overview together in three parts: what the program does, one indented line for each row
// of the table, and where to read more. The middle part follows the table, so a new row appears
// without a change here. The opening and closing lines are fixed text and have to be edited by
// hand when the program's scope changes.
std::string OverallUsage() {
  std::string text = "packsmith: brands a built launcher for a game (settings and skin) and makes\n"
                     "animated button strips.\n\nusage:\n";
  // The synopsis is made a std::string first because two plain character pointers cannot be joined
  // with +. Each line holds the full synopsis with all its options and is not wrapped, so the
  // longer ones, such as branding's, run past the width of a usual terminal.
  for (const CommandHelp& help : CommandHelps()) text += "  " + std::string(help.synopsis) + "\n";
  // The leading newline leaves a blank line after the command list, and the text ends with a
  // newline of its own, so a caller need not add one.
  text += "\n`packsmith help COMMAND` or `packsmith COMMAND -h` explains a command;\n"
          "docs/making-a-launcher.md walks through making a launcher for a game.\n";
  return text;
}

// Lays out one page: the synopsis after "usage: ", a blank line, then the explanation and a
// closing newline. The row for help becomes "usage: packsmith help [COMMAND]", an empty line and
// "Prints the overview, or the page of one command." Takes a reference, so a pointer from
// FindCommandHelp must be checked before it is dereferenced for this call.
std::string CommandUsage(const CommandHelp& help) {
  // The two newlines end the synopsis line and make the blank one. Since the table's texts carry
  // no final newline, the one added here is the only one; a text that ended in \n would print an
  // extra empty line.
  return "usage: " + std::string(help.synopsis) + "\n\n" + help.text + "\n";
}

}  // namespace packsmith
