// SPDX-License-Identifier: MIT
#include "headless_options.h"

namespace {

using Result = std::variant<HeadlessOptions, HeadlessOptions::UsageError>;

// Turns the words after the program name into a HeadlessOptions value, or into a UsageError whose
// message the caller can print. parse() looks at the first word to pick a command and then applies
// that command's own argument rules, returning at the first thing it can't accept. It reads
// nothing but its argument list and keeps no state between calls. Fields a command doesn't touch
// keep their defaults from the struct. usage() holds the help text, written by hand apart from the
// parsing.
HeadlessOptions::UsageError usageError(const QString &message)
{
    return HeadlessOptions::UsageError { message };
}

} // namespace

// Returns one fixed text; nothing here is built from parse() or the exit constants. A new option,
// verb or exit code has to be added in both places, or the help and the behaviour drift apart.
QString HeadlessOptions::usage()
{
    return QStringLiteral(
        "Usage:\n"
        "  kestrova [LINK]                       open the window (a pairing link opens the camera)\n"
        "  kestrova receive [--interface NAME] [--quality ID] [--transport wifi|usb] [--json] [--stay]\n"
        "  kestrova send LINK [--json] [--stay]\n"
        "  kestrova send --remembered [--json] [--stay]\n"
        "  kestrova settings get KEY | set KEY VALUE | list\n"
        "  kestrova settings remembered | forget CAMERA-ID\n"
        "  kestrova --version | --help\n"
        "\n"
        "A pairing link is a receiver's kestrova://connect link or its camera page's\n"
        "https:// address. A receiver makes a new one-time pairing link each time a\n"
        "camera leaves.\n"
        "While receive or send runs, standard input takes one command per line:\n"
        "  quality ID   ask for (receiver) or switch to (camera) a quality profile\n"
        "  pair         (receiver) make a new one-time pairing link; ends a camera's session\n"
        "  virtual-camera on|off\n"
        "               switch Kestrova Camera, the virtual camera video apps can pick\n"
        "  virtual-microphone on|off\n"
        "               switch Kestrova Microphone, which carries the camera's sound\n"
        "  zoom VALUE, torch on|off, focus auto|VALUE, exposure auto|VALUE,\n"
        "  white-balance auto|KELVIN\n"
        "               (receiver) set the camera's control, where its camera has it\n"
        "  point X Y    (receiver) where the camera focuses and meters: X and Y from 0\n"
        "               to 1 of its own picture (0 0 its top left), where it has a point\n"
        "  stop         end the session and stay running\n"
        "  quit         end the session and exit\n"
        "\n"
        "Exit codes of receive and send:\n"
        "  0  ended by quit, SIGTERM or SIGINT\n"
        "  1  the start failed and nothing runs (with --stay they keep waiting instead,\n"
        "     and a receiver takes pair to try again)\n"
        "  2  bad arguments, or a link that is no usable pairing link\n");
}

// Expects the list without the program name, since the first entry is read as the command. It
// checks shape only: interface names, quality ids, setting keys and links are passed on as typed,
// and just the transport is held to fixed words.
Result HeadlessOptions::parse(const QStringList &arguments)
{
    // Starts as Command::window, so an empty list opens the window with every other field at its
    // default.
    HeadlessOptions options;
    if (arguments.isEmpty())
        return options;

    const QString &first = arguments.first();
    const QStringList rest = arguments.mid(1);

    // These count only as the first word and must stand alone: "--version --json" is refused.
    if (first == QStringLiteral("--version") || first == QStringLiteral("--help") || first == QStringLiteral("-h")) {
        if (!rest.isEmpty())
            return usageError(QStringLiteral("%1 takes no further arguments").arg(first));
        options.command = first == QStringLiteral("--version") ? Command::version : Command::help;
        return options;
    }

    if (first == QStringLiteral("receive")) {
        options.command = Command::receive;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QString &arg = rest[i];
            // Takes the next word as the option's value. It captures i by reference and moves it
            // on, so the loop doesn't read the value again as an option. With "--quality hd
            // --json", i goes from 0 to 1 here and the loop goes on at 2 with "--json".
            const auto takeValue = [&](QString &into) -> bool {
                // A missing value and a following option both count as no value, so "--interface
                // --json" is an error and not an interface called "--json".
                if (i + 1 >= rest.size() || rest[i + 1].startsWith(QStringLiteral("--")))
                    return false;
                into = rest[++i];
                return true;
            };
            if (arg == QStringLiteral("--json")) {
                options.json = true;
            } else if (arg == QStringLiteral("--stay")) {
                options.stay = true;
            } else if (arg == QStringLiteral("--interface")) {
                if (!takeValue(options.interfaceName))
                    return usageError(QStringLiteral("--interface needs an interface name"));
            } else if (arg == QStringLiteral("--quality")) {
                if (!takeValue(options.quality))
                    return usageError(QStringLiteral("--quality needs a profile id"));
            } else if (arg == QStringLiteral("--transport")) {
                if (!takeValue(options.transport))
                    return usageError(QStringLiteral("--transport needs wifi or usb"));
                // Checked only when the option was given; without it the field keeps its default
                // "wifi", which passes by definition.
                if (options.transport != QStringLiteral("wifi") && options.transport != QStringLiteral("usb"))
                    return usageError(QStringLiteral("--transport must be wifi or usb"));
            } else {
                return usageError(QStringLiteral("receive: unknown argument %1").arg(arg));
            }
        }
        return options;
    }

    if (first == QStringLiteral("send")) {
        options.command = Command::send;
        // Flags and the link may come in any order. The first word that isn't an option becomes
        // the link; a second one is refused because link is already filled, so "send A B"
        // complains about B.
        for (const QString &arg : rest) {
            if (arg == QStringLiteral("--json"))
                options.json = true;
            else if (arg == QStringLiteral("--stay"))
                options.stay = true;
            else if (arg == QStringLiteral("--remembered"))
                options.remembered = true;
            else if (arg.startsWith(QStringLiteral("--")) || !options.link.isEmpty())
                return usageError(QStringLiteral("send: unexpected argument %1").arg(arg));
            else
                options.link = arg;
        }
        // True when both or neither were given. Neither: true == true, an error. Both: false ==
        // false, an error. Only a link gives false == true, and only --remembered gives true ==
        // false, and those two pass.
        if (options.link.isEmpty() == !options.remembered)
            return usageError(QStringLiteral("send needs a pairing link or --remembered, not both"));
        return options;
    }

    if (first == QStringLiteral("settings")) {
        if (rest.isEmpty())
            return usageError(QStringLiteral("settings needs get, set, list, remembered or forget"));
        // Each size below counts the verb itself, so "get KEY" is 2 and "set KEY VALUE" is 3. A
        // known verb with the wrong number of words matches no branch and ends at the shared error
        // below.
        const QString &verb = rest.first();
        if (verb == QStringLiteral("list") && rest.size() == 1) {
            options.command = Command::settingsList;
            return options;
        }
        if (verb == QStringLiteral("remembered") && rest.size() == 1) {
            options.command = Command::settingsRemembered;
            return options;
        }
        if (verb == QStringLiteral("forget") && rest.size() == 2) {
            options.command = Command::settingsForget;
            // The camera id travels in the same field as a setting's key; command tells the two
            // apart.
            options.key = rest[1];
            return options;
        }
        if (verb == QStringLiteral("get") && rest.size() == 2) {
            options.command = Command::settingsGet;
            options.key = rest[1];
            return options;
        }
        if (verb == QStringLiteral("set") && rest.size() == 3) {
            options.command = Command::settingsSet;
            options.key = rest[1];
            options.value = rest[2];
            return options;
        }
        return usageError(
            QStringLiteral("settings: expected get KEY, set KEY VALUE, list, remembered or forget CAMERA-ID"));
    }

    // The window takes at most one argument: a link handed over by the
    // desktop's scheme handler.
    if (arguments.size() == 1 && !first.startsWith(u'-')) {
        // command stays at window. The text isn't checked here, so whatever single word came in is
        // handed on as the link.
        options.link = first;
        return options;
    }
    return usageError(QStringLiteral("unknown arguments: %1").arg(arguments.join(u' ')));
}
