#pragma once
// packsmith's commands. Each takes the arguments after the command name (files
// first, then options; see Help.cpp for each command's page), prints its result to
// standard output (notes and warnings to standard error) and throws
// platform::Exception (one line per failed check) when it refuses its input or
// cannot write. A refused command leaves its output file exactly as it was: every
// file is written through platform::SafeFileWriter and renamed into place only
// when complete.

#include <string>
#include <vector>

namespace platform {
class ResourceBundle;
}

namespace packsmith {

// settings LAUNCHER [--news URL] [--server URL] [--shortcut NAME]
//          [--no-shortcut 0|1] [--reserved 0|1] [--game-exe PATH] [--force]
void RunSettingsCommand(const std::vector<std::string>& args);

// pack LAUNCHER DIR [--merge] [--no-check] [--force]: builds the image pack from
// DIR's "<id>.png" files, each checked against the window's use of it; refuses a
// pack that lacks an image the window needs, naming each; --merge keeps the
// launcher's current images for what DIR lacks.
void RunPackCommand(const std::vector<std::string>& args);

// export LAUNCHER DIR [--force]: writes each image of the launcher's pack to
// DIR/<id>.png, byte for byte as packed.
void RunExportCommand(const std::vector<std::string>& args);

// branding LAUNCHER [--product NAME] [--publisher NAME] [--version TEXT]
//          [--caption TEXT] [--message-title TEXT] [--shortcut-comment TEXT]
//          [--force]: the studio's names in the launcher. A new product name is
//          taken up by the texts (and the settings' shortcut name) that still
//          show the old one.
void RunBrandingCommand(const std::vector<std::string>& args);

// links LAUNCHER [--website URL] [--website-en|-pt|-es URL] [--pass-recovery URL]
//       [--pass-recovery-en|-pt|-es URL] [--discord URL] [--account URL]
//       [--youtube URL] [--facebook URL] [--force]: the link buttons' addresses.
void RunLinksCommand(const std::vector<std::string>& args);

// check LAUNCHER: prints each thing to fix before the launcher ships and throws
// when there is one (settings, names and links, images, the server's files.xml and
// signature as the launcher judges them, its launcher entry, the game listed);
// notes on standard error what still shows the build's pictures.
void RunCheckCommand(const std::vector<std::string>& args);

// icon LAUNCHER ICON.png [--force]: the studio's icon for the launcher's windows
// and shortcuts, stored as given; refused unless it decodes as the launcher
// decodes it and is square, 16 to 256 pixels a side.
void RunIconCommand(const std::vector<std::string>& args);
// Prints the icon's size and format, and whether it is the build's (part of show).
void PrintIcon(const platform::ResourceBundle& bundle);

// show LAUNCHER: prints the settings and the image pack's entries.
void RunShowCommand(const std::vector<std::string>& args);

// keys LAUNCHER PUBLIC_KEY [PUBLIC_KEY] [--force]: the public keys (PEM files) the
// launcher trusts to sign its update lists, replacing the ones it had.
void RunKeysCommand(const std::vector<std::string>& args);
// Prints the trusted keys of `bundle` (part of show).
void PrintTrustedKeys(const platform::ResourceBundle& bundle);

// strip FRAMES_DIR OUT.png [--force]: builds a frame strip from 0.png ... N-1.png.
void RunStripCommand(const std::vector<std::string>& args);

// unstrip STRIP.png OUT_DIR [--frames N] [--force]: writes the strip's frames.
void RunUnstripCommand(const std::vector<std::string>& args);

// sign FILE --cert CERT.pem --key KEY.pem [--timestamp URL]: signs a Windows
// executable (launcher.exe, setup.exe) with osslsigncode, SHA-256 Authenticode.
void RunSignCommand(const std::vector<std::string>& args);

// setup LAUNCHER.EXE SETUP.EXE [--cert CERT.pem --key KEY.pem [--timestamp URL]]:
// makes a per-user setup for the branded Windows launcher with NSIS (makensis);
// with --cert and --key it signs the launcher (in place) and then the setup.
void RunSetupCommand(const std::vector<std::string>& args);

}  // namespace packsmith
