/*
 * Renders the Prometheus text exposition for all links into one buffer that is kept between
 * scrapes. render first computes an upper bound on the size, building or reusing each link's label
 * text through labelsOf, then sizes the buffer once. Each metric's HELP/TYPE header and its series
 * for every link are then written through Writer, which never checks for room. dap_info comes
 * last, from the cached labels, and the buffer is cut to what was written.
 */
#include "metricstext.h"

#include "processorlink.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace bridge {

namespace {

using namespace std::string_view_literals;
using R = Readings;

// Series a processor has at most: up, last heard, load, fault, 12 levels, 12 gain reductions,
// 4 gates, two counters and the info.
constexpr std::size_t kSeriesPerProcessor = 35;
// A series beyond its label set: the longest name, side and channel, "} ", a number, newline.
constexpr std::size_t kSeriesOverhead = 128;
// Room given to each number: a qint64 needs at most 20 characters, and a 7-digit double in
// exponent form fits easily.
constexpr std::size_t kMaxNumber = 32;

// Writes into a buffer that render() has sized for the worst case, so no piece checks for
// room on its own.
class Writer {
public:
    // Writer holds only a position and no end; the bound computed in render is what guarantees the
    // room.
    explicit Writer(char *at) : m_at(at) {}
    char *at() const { return m_at; }
    void put(char c) { *m_at++ = c; }
    void put(std::string_view s)
    {
        std::memcpy(m_at, s.data(), s.size());
        m_at += s.size();
    }
    void put(const QByteArray &s) { put(std::string_view(s.constData(), std::size_t(s.size()))); }
    void number(qint64 v) { m_at = std::to_chars(m_at, m_at + kMaxNumber, v).ptr; }
    // Seven significant digits, as %.7g writes them.
    void number(double v)
    {
        // For example, 12.3456789 is written as 12.34568, 0.5 as 0.5 and 1e-9 as 1e-09.
        m_at = std::to_chars(m_at, m_at + kMaxNumber, v, std::chars_format::general, 7).ptr;
    }

private:
    char *m_at;
};

// One series of one processor: name{labels[,side="..",channel=".."]} value
struct Series {
    Writer &w;
    std::string_view name;
    // A reference into the cached label text; it must outlive the Series.
    const QByteArray &labels;

    template <typename T> void line(T value)
    {
        open();
        close(value);
    }
    // Writes, for example, name{LABELS,side="in",channel="3"} -12 followed by a newline.
    template <typename T> void line(std::string_view side, int channel, T value)
    {
        open();
        w.put(",side=\""sv);
        w.put(side);
        w.put("\",channel=\""sv);
        w.number(qint64(channel));
        w.put('"');
        close(value);
    }
    void open()
    {
        w.put(name);
        w.put('{');
        w.put(labels);
    }
    template <typename T> void close(T value)
    {
        w.put("} "sv);
        w.number(value);
        w.put('\n');
    }
};

struct Metric {
    std::string_view name;
    std::string_view type;
    std::string_view help;
};

// Help texts are written unescaped, so none of them may hold a newline or backslash.
constexpr Metric kUp{"dap_up", "gauge",
                     "1 while the bridge is logged in to the processor, else 0."};
constexpr Metric kLastHeard{"dap_last_heard_seconds", "gauge",
                            "Seconds since the processor was last heard (TCP or announcement)."};
constexpr Metric kDspLoad{"dap_dsp_load_percent", "gauge", "DSP load of the processor in percent."};
constexpr Metric kFault{
    "dap_fault", "gauge",
    "Fault bits the processor reports (1 DSP, 2 Flash, 4 Temp, 8 DAC); 0 without fault."};
constexpr Metric kLevel{"dap_level_dbu", "gauge",
                        "Level meter of an input or output channel in dBu."};
constexpr Metric kReduction{
    "dap_gain_reduction_db", "gauge",
    "Gain reduction of a channel's limiter in dB (its input minus its output level)."};
constexpr Metric kGate{"dap_gate_open", "gauge", "1 while the gate of an input channel is open."};
constexpr Metric kAttempts{"dap_connect_attempts_total", "counter",
                           "Connections the bridge began to the processor."};
constexpr Metric kFailures{"dap_connect_failures_total", "counter",
                           "Connections that ended before the login was accepted."};
constexpr Metric kInfo{"dap_info", "gauge",
                       "Always 1; the labels carry the processor's model and versions."};
// Used only to size the headers in render's bound.
constexpr Metric kMetrics[] = {kUp,        kLastHeard, kDspLoad,  kFault,    kLevel,
                               kReduction, kGate,      kAttempts, kFailures, kInfo};

void header(Writer &w, const Metric &m)
{
    w.put("# HELP "sv);
    w.put(m.name);
    w.put(' ');
    w.put(m.help);
    w.put("\n# TYPE "sv);
    w.put(m.name);
    w.put(' ');
    w.put(m.type);
    w.put('\n');
}

template <std::size_t N, typename T>
void channels(Series &s, std::string_view side, const std::array<T, N> &values)
{
    // Channels are numbered from 1. Each value is written as a whole number, so levels lose any
    // fraction and a gate writes 0 or 1.
    for (std::size_t c = 0; c < N; ++c)
        s.line(side, int(c + 1), qint64(values[c]));
}

} // namespace

// Escapes backslash, double quote and newline for a label value: a"b becomes a\"b.
QByteArray escapeLabel(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\\')
            out.append("\\\\");
        else if (c == '"')
            out.append("\\\"");
        else if (c == '\n')
            out.append("\\n");
        else
            out.append(c);
    }
    return out;
}

// Labels are cached by the link's position in the list. The id and address text is rebuilt only
// when another link takes that position, the address changes or the text is empty. The info labels
// are rebuilt when model, arm or dsp changes, and cleared while no model is known.
const MetricsText::Labels &MetricsText::labelsOf(std::size_t index, const ProcessorLink &link)
{
    if (index >= m_labels.size())
        m_labels.resize(index + 1);
    Labels &l = m_labels[index];
    if (l.link != &link || l.address != link.address() || l.text.isEmpty()) {
        l.link = &link;
        l.address = link.address();
        l.text = "id=\"" + escapeLabel(link.id().toUtf8()) + "\",address=\"" +
                 escapeLabel(link.addressText().toUtf8()) + '"';
    }
    const Readings &r = link.readings();
    if (!r.has(R::Model)) {
        l.info.clear();
    } else if (l.info.isEmpty() || l.model != r.model || l.arm != r.arm || l.dsp != r.dsp) {
        l.model = r.model;
        l.arm = r.arm;
        l.dsp = r.dsp;
        l.info = "model=\"" + escapeLabel(r.model.toUtf8()) + "\",arm=\"" +
                 escapeLabel(r.arm.toUtf8()) + "\",dsp=\"" + escapeLabel(r.dsp.toUtf8()) + '"';
    }
    return l;
}

QByteArray MetricsText::render(const std::vector<ProcessorLink *> &links, qint64 nowMs)
{
    // The bound is every header, plus for each processor 35 series of its label text and overhead,
    // plus its info labels once.
    std::size_t bound = 0;
    for (const Metric &m : kMetrics)
        bound += m.name.size() * 2 + m.help.size() + m.type.size() + 32;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Labels &l = labelsOf(i, *links[i]);
        bound += kSeriesPerProcessor * (std::size_t(l.text.size()) + kSeriesOverhead) +
                 std::size_t(l.info.size());
    }
    // Drops cached labels past the current list, so the info loop below sees only current links.
    m_labels.resize(links.size());

    // The buffer of the last scrape is written over unless someone still holds it; its pages
    // are then already mapped, which on a thousand processors saves some 700 page faults.
    if (m_text.isDetached())
        m_text.resize(qsizetype(bound));
    else
        m_text = QByteArray(qsizetype(bound), Qt::Uninitialized);
    Writer w(m_text.data());
    // Runs body once per processor under one HELP/TYPE header, so a metric's series stay
    // together as the format asks.
    const auto metric = [&](const Metric &m, const auto &body) {
        header(w, m);
        for (std::size_t i = 0; i < links.size(); ++i) {
            Series s{w, m.name, m_labels[i].text};
            // A body may write no series for a link, for example while the link is down or has no
            // reading yet.
            body(*links[i], s);
        }
    };

    metric(kUp, [](const ProcessorLink &l, Series &s) { s.line(qint64(l.isUp() ? 1 : 0)); });
    metric(kLastHeard, [nowMs](const ProcessorLink &l, Series &s) {
        // A negative last-heard time means never heard, and no series is written. Heard at 3500 ms
        // with nowMs 5000, the value is 1.5.
        if (l.lastHeardMs() >= 0)
            s.line(double(nowMs - l.lastHeardMs()) / 1000.0);
    });
    metric(kDspLoad, [](const ProcessorLink &l, Series &s) {
        if (l.isUp() && l.readings().has(R::DspLoad))
            s.line(double(l.readings().dspUsage));
    });
    metric(kFault, [](const ProcessorLink &l, Series &s) {
        if (l.isUp() && l.readings().has(R::Faults))
            s.line(qint64(l.readings().faults));
    });
    metric(kLevel, [](const ProcessorLink &l, Series &s) {
        const R &r = l.readings();
        if (l.isUp() && r.has(R::InLevels))
            channels(s, "in", r.inLevel);
        if (l.isUp() && r.has(R::OutLevels))
            channels(s, "out", r.outLevel);
    });
    metric(kReduction, [](const ProcessorLink &l, Series &s) {
        const R &r = l.readings();
        if (l.isUp() && r.has(R::InReduction))
            channels(s, "in", r.inReduction);
        if (l.isUp() && r.has(R::OutReduction))
            channels(s, "out", r.outReduction);
    });
    metric(kGate, [](const ProcessorLink &l, Series &s) {
        if (l.isUp() && l.readings().has(R::GateOpen))
            channels(s, "in", l.readings().gateOpen);
    });
    metric(kAttempts, [](const ProcessorLink &l, Series &s) { s.line(qint64(l.attempts())); });
    metric(kFailures, [](const ProcessorLink &l, Series &s) { s.line(qint64(l.failures())); });
    // Written from m_labels directly, only for links whose model is known.
    header(w, kInfo);
    for (const Labels &l : m_labels) {
        if (l.info.isEmpty())
            continue;
        Series s{w, kInfo.name, l.text};
        s.open();
        // The info labels follow the id and address labels after a comma.
        w.put(',');
        w.put(l.info);
        s.close(qint64(1));
    }
    // Cuts the buffer to the bytes actually written.
    m_text.resize(w.at() - m_text.constData());
    // The caller gets a shared copy; while it is held, m_text is not detached and the next render
    // allocates a new buffer.
    return m_text;
}

} // namespace bridge
