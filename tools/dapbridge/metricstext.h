#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace bridge {

class ProcessorLink;

// The Prometheus text exposition (version 0.0.4) of every processor: each metric with its
// HELP and TYPE lines and then one series per processor (and side and channel). Meter series
// appear only while the processor is up and has reported them on this connection.
//
// A thousand processors make some 35,000 lines a scrape. Each processor's label set is
// escaped once and kept until its address changes, and the text is written straight into one
// buffer sized for the worst case, so no line builds a string of its own.
class MetricsText {
public:
    QByteArray render(const std::vector<ProcessorLink *> &links, qint64 nowMs);

private:
    struct Labels {
        const ProcessorLink *link = nullptr;
        quint32 address = 0;
        QByteArray text; // id="..",address=".."
        QString model, arm, dsp;
        QByteArray info; // model="..",arm="..",dsp=".."; empty while the model is unknown
    };
    // The processor's labels, made again when what they show has changed.
    const Labels &labelsOf(std::size_t index, const ProcessorLink &link);

    std::vector<Labels> m_labels; // by position in the fleet
    QByteArray m_text;
};

// A label value with backslash, double quote and newline escaped.
QByteArray escapeLabel(const QByteArray &value);

} // namespace bridge
