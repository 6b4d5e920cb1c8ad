// dapctl: the command line for many processors, on the program's protocol and device code.
#include "blockfields.h"
#include "commands.h"
#include "ctlcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Printed first by --help, then ctl::helpBlocks() lists the blocks and fields, then kHelpTail; the
// header therefore ends on the line that introduces that list.
const char kHelp[] = R"(Usage: dapctl [options] COMMAND [arguments]

Commands:
  list                               processors heard on the network and stored in device.db
  info ADDR                          what the settings page shows of one processor
  get ADDR BLOCK [CHANNEL [FIELD]]   one value, the values of one channel, or of every channel
  set ADDR BLOCK CHANNEL FIELD VALUE sets one value and prints what the processor then holds
  describe [--json]                  every block and field: units, ranges, values
  preset ADDR list|recall N|store N [NAME]
                                     the 32 preset slots: list, recall one, store into one
  backup ADDR... DIR | --all DIR     all presets (presets.pst) and settings (settings.json) into
                                     DIR/<machine id>/, several processors at once
  restore ADDR... DIR | --all DIR    puts DIR/<machine id>/ back: presets, location,
                                     description, labels, panel lock (never the network)
  firmware --arm FILE|--dsp FILE ADDR...|--all
                                     upgrades one processor after the other; a log lets a rerun
                                     skip the processors already done with the same image
  set-ip ADDR NEWADDR MASK [GATEWAY] new network settings, checked as the IP dialog checks them
                                     (an address another known processor has is refused)

Blocks and fields (BLOCK CHANNEL FIELD: channels count from 1, "-" for a block-wide
field, marked (-); * only reported; dapctl describe gives units, ranges and values):
)";

// Follows the block list in the help output, so it opens with a newline to separate the two.
const char kHelpTail[] = R"(

  second-generation processors: no in-delay; out-delay up to 218 ms (outputs 1-4) and
  148 ms (5-8). Lock states (security) need --lock-password: dapctl opens the security
  page with it, changes the state and leaves the page, as the security page does.

Options:
  --json             JSON on stdout (list, info, get, set, describe, preset, set-ip and
                     the summaries); progress lines then go to stderr
  --all              every processor that announces itself within --wait
  --wait S           seconds to listen for announcements (default 3)
  --timeout S        seconds to wait for one answer of a processor (default 10)
  --jobs N           processors handled at once by backup and restore (default 32)
  --password TEXT    login password (else DAPCTL_PASSWORD, else a prompt without echo)
  --lock-password TEXT  security lock password for lock states (else DAPCTL_LOCK_PASSWORD)
  --db FILE          the device list (default: device.db here if there is one, else the
                     program's ~/.local/share/dapcontrol/device.db)
  --log FILE         firmware log (default dapctl-firmware.log in the current folder)
  --force            firmware: upgrade also the processors the log has as done;
                     set-ip: give an address that another known processor has
  --announce-port N  UDP port of the announcements (default 6696)
  --command-to HOST:PORT  where UDP commands go (default 255.255.255.255:6001)
  --port N           TCP port of the processors (default 2699)
  -h, --help         this help

Exit codes:
  0  done
  1  the command ran and failed for at least one processor (details on stderr)
  2  bad usage or input (unknown block, channel out of range, not a number, bad file,
     bad address); nothing was sent
  3  no processor reached, or the login (or the security lock password) was refused

Examples:
  dapctl list --wait 5
  dapctl get 192.168.1.20 out-level
  dapctl get 192.168.1.20 gate 2 threshold
  dapctl set 192.168.1.20 in-level 2 gain -6.5
  dapctl set 192.168.1.20 mixer 3 gain1 -10
  dapctl set 192.168.1.20 in-filter 1 band3.frequency 250
  dapctl set 192.168.1.20 generator - waveform sine
  dapctl set 192.168.1.20 security 2 in-level read-only --lock-password 5678
  dapctl preset 192.168.1.20 recall 4
  DAPCTL_PASSWORD=1234 dapctl backup --all show-2026-05-01
  dapctl firmware --arm dap-2.1.sbin --all
)";

// What parse() hands main(): the first positional word is command and every later one goes to args
// in order. A non-empty error means parsing stopped there. The firmware images stay outside
// options so main can refuse them for other commands and require exactly one of them for firmware.
struct Parsed {
    ctl::CtlOptions options;
    QString command;
    QStringList args;
    QString armImage;
    QString dspImage;
    bool help = false;
    QString error;
};

// Whole numbers only, with both bounds inclusive: "1.5", "" and, for the range 1 to 64, "0" all
// give nothing, which callers turn into a usage error.
std::optional<int> number(const QString &text, int lo, int hi)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v >= lo && v <= hi ? std::optional<int>(v) : std::nullopt;
}

// Accepts fractions but not infinities or NaN, and both bounds are inclusive, so --wait 0 is
// allowed while --timeout needs at least 0.1.
std::optional<double> seconds(const QString &text, double lo, double hi)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) && v >= lo && v <= hi ? std::optional<double>(v) : std::nullopt;
}

// A device.db in the current folder wins. Otherwise the home path is used only when its folder
// exists, and the file inside is not checked. With neither, the result is an empty path.
QString defaultDatabase()
{
    if (QFile::exists(QStringLiteral("device.db")))
        return QStringLiteral("device.db");
    const QString home = QDir::homePath() + QStringLiteral("/.local/share/dapcontrol");
    return QDir(home).exists() ? home + QStringLiteral("/device.db") : QString();
}

// Walks the words after the program name once, so options may stand before, between or after the
// positional words. It returns at the first unknown option, missing value or bad value. The
// password environment variables and the default device list are filled in only when the loop ends
// normally.
Parsed parse(const QStringList &arguments)
{
    Parsed p;
    ctl::CtlOptions &o = p.options;
    bool dbSet = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString a = arguments.at(i);
        // Negative numbers are values, not options.
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-") ||
            (a.size() > 1 && (a.at(1).isDigit() || a.at(1) == QLatin1Char('.')))) {
            // A lone "-" and words such as "-6.5" or "-.5" land here, so "set ADDR generator -
            // waveform sine" keeps "-" as the channel and "gain -6.5" keeps the value.
            if (p.command.isEmpty())
                p.command = a;
            else
                p.args << a;
            continue;
        }
        // Parsing goes on after -h. A later bad option still returns early, but main prints the
        // help before looking at the error.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            p.help = true;
            continue;
        }
        if (a == QLatin1String("--json")) {
            o.json = true;
            continue;
        }
        if (a == QLatin1String("--all")) {
            o.all = true;
            continue;
        }
        if (a == QLatin1String("--force")) {
            o.force = true;
            continue;
        }
        // Any other word starting with "-" is refused. The following word is taken as the value
        // whatever it looks like, so "--wait --json" reports "--json" as a bad number of seconds.
        const QStringList withValue = {
            "--wait", "--timeout", "--jobs", "--password", "--lock-password", "--db",
            "--log",  "--arm",     "--dsp",  "--port",     "--announce-port", "--command-to"};
        if (!withValue.contains(a)) {
            p.error = QStringLiteral("unknown option %1").arg(a);
            return p;
        }
        if (i + 1 >= arguments.size()) {
            p.error = QStringLiteral("%1 needs a value").arg(a);
            return p;
        }
        const QString v = arguments.at(++i);
        // Only records the message; the check after the branch chain returns it.
        const auto bad = [&](const char *what) {
            p.error = QStringLiteral("%1 must be %2, not \"%3\"").arg(a, QLatin1String(what), v);
        };
        if (a == QLatin1String("--wait")) {
            const auto s = seconds(v, 0, 3600);
            // Seconds become milliseconds truncated toward zero: 2.5 gives 2500, and 0.0004 gives
            // 0.
            s ? void(o.waitMs = int(*s * 1000)) : bad("a number of seconds");
        } else if (a == QLatin1String("--timeout")) {
            const auto s = seconds(v, 0.1, 3600);
            s ? void(o.timeoutMs = int(*s * 1000)) : bad("a number of seconds");
        } else if (a == QLatin1String("--jobs")) {
            const auto n = number(v, 1, 64);
            n ? void(o.jobs = *n) : bad("from 1 to 64");
        } else if (a == QLatin1String("--password")) {
            QString error;
            // An empty result means the text was refused, with the reason in error. The same check
            // is used for both passwords and their environment variables.
            o.password = ctl::checkedPassword(v, &error);
            if (!o.password)
                p.error = QStringLiteral("--password: %1").arg(error);
        } else if (a == QLatin1String("--lock-password")) {
            QString error;
            o.lockPassword = ctl::checkedPassword(v, &error);
            if (!o.lockPassword)
                p.error = QStringLiteral("--lock-password: %1").arg(error);
        } else if (a == QLatin1String("--db")) {
            o.dbPath = v;
            // Marks an explicit --db, even an empty one, so the default lookup at the end does not
            // replace it.
            dbSet = true;
        } else if (a == QLatin1String("--log")) {
            o.logPath = v;
        } else if (a == QLatin1String("--arm")) {
            // Repeating --arm or --dsp keeps the last value; giving both is refused by main.
            p.armImage = v;
        } else if (a == QLatin1String("--dsp")) {
            p.dspImage = v;
        } else if (a == QLatin1String("--port") || a == QLatin1String("--announce-port")) {
            const auto n = number(v, 1, 65535);
            if (!n)
                bad("a port from 1 to 65535");
            else
                (a == QLatin1String("--port") ? o.tcpPort : o.announcePort) = quint16(*n);
        } else if (a == QLatin1String("--command-to")) {
            const int colon = v.lastIndexOf(QLatin1Char(':'));
            const auto port = colon > 0 ? number(v.mid(colon + 1), 1, 65535) : std::nullopt;
            const QHostAddress host(v.left(colon));
            if (!port || host.protocol() != QAbstractSocket::IPv4Protocol)
                bad("HOST:PORT");
            else
                o.commandAddress = host, o.commandPort = quint16(*port);
        }
        // Stops at the first bad value so the message names that option.
        if (!p.error.isEmpty())
            return p;
    }
    // The environment is read only when no --password was given. Its value goes through the same
    // check, and a refused value becomes a usage error.
    if (!o.password && qEnvironmentVariableIsSet("DAPCTL_PASSWORD")) {
        QString error;
        o.password = ctl::checkedPassword(qEnvironmentVariable("DAPCTL_PASSWORD"), &error);
        if (!o.password)
            p.error = QStringLiteral("DAPCTL_PASSWORD: %1").arg(error);
    }
    if (!o.lockPassword && qEnvironmentVariableIsSet("DAPCTL_LOCK_PASSWORD")) {
        QString error;
        o.lockPassword = ctl::checkedPassword(qEnvironmentVariable("DAPCTL_LOCK_PASSWORD"), &error);
        if (!o.lockPassword)
            p.error = QStringLiteral("DAPCTL_LOCK_PASSWORD: %1").arg(error);
    }
    if (!dbSet)
        o.dbPath = defaultDatabase();
    return p;
}

} // namespace

// The application object exists before parse() because QCoreApplication::arguments() needs it.
// Usage checks run in order (help, parse error, missing command, misplaced --arm, --dsp or --all),
// and each ends with the usage exit code before the context is built.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dapctl"));
    const Parsed p = parse(QCoreApplication::arguments());
    // Help wins over every other check, including a parse error.
    if (p.help) {
        std::fputs(kHelp, stdout);
        std::fputs(qPrintable(ctl::helpBlocks()), stdout);
        std::fputs(kHelpTail, stdout);
        return ctl::ExitOk;
    }
    // Every usage failure prints one line to stderr and a pointer to --help, then returns
    // ExitUsage.
    const auto usage = [](const QString &text) {
        std::fprintf(stderr, "dapctl: %s\n(see dapctl --help)\n", qPrintable(text));
        return int(ctl::ExitUsage);
    };
    if (!p.error.isEmpty())
        return usage(p.error);
    if (p.command.isEmpty())
        return usage(QStringLiteral("no command given"));
    const bool firmware = p.command == QLatin1String("firmware");
    if (!firmware && (!p.armImage.isEmpty() || !p.dspImage.isEmpty()))
        return usage(QStringLiteral("--arm and --dsp belong to the firmware command"));
    const QStringList takesAll = {"backup", "restore", "firmware"};
    // Because this comes first, --all with an unknown command reports this rather than the unknown
    // command.
    if (p.options.all && !takesAll.contains(p.command))
        return usage(QStringLiteral("--all belongs to backup, restore and firmware"));

    ctl::CtlContext ctx(p.options);
    using Run = int (*)(ctl::CtlContext &, const QStringList &);
    // The command name must match exactly. Each handler gets the words after the command, starting
    // with the address where the command takes one. firmware is handled apart because it also
    // needs the image and its kind.
    const std::pair<const char *, Run> commands[] = {
        {"list", ctl::runList},       {"info", ctl::runInfo},         {"get", ctl::runGet},
        {"set", ctl::runSet},         {"set-ip", ctl::runSetIp},      {"backup", ctl::runBackup},
        {"restore", ctl::runRestore}, {"describe", ctl::runDescribe}, {"preset", ctl::runPreset},
    };
    for (const auto &[name, run] : commands) {
        if (p.command == QLatin1String(name))
            return run(ctx, p.args);
    }
    if (firmware) {
        // Equal emptiness means neither or both images were given.
        if (p.armImage.isEmpty() == p.dspImage.isEmpty())
            return usage(QStringLiteral("firmware takes one of --arm FILE and --dsp FILE"));
        const bool arm = !p.armImage.isEmpty();
        // The kind passed on is 1 for --arm and 2 for --dsp, together with the matching file.
        return ctl::runFirmware(ctx, p.args, arm ? 1 : 2, arm ? p.armImage : p.dspImage);
    }
    return usage(QStringLiteral("unknown command \"%1\"").arg(p.command));
}
