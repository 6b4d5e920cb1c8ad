#pragma once

#include "modules/modulepanel.h"

#include <array>
#include <vector>

class Knob;
class QChannelSelect;
class QLabel;
class QLineEdit;
class QMeterWidget;
class QPushButton;
class qtLimitCtrl;

// One channel of the limiter block as the processor reported it (or as last sent): the
// controls may show it clamped and in whole units, the block keeps it as it is.
struct LimiterChannel {
    quint8 enable = 0;      // the reported byte; nonzero is on
    float threshold = 0.0f; // dBu
    float ratio = 2.0f;     // 1:n
    float attack = 20.0f;   // ms
    float decay = 20.0f;    // ms
};

// A compressor/limiter panel: one channel shown at a time (channel buttons), its enable,
// threshold, ratio, attack and decay, the transfer curve, and input, output and gain
// reduction meters. QInLimiter and QOutLimiter below are the two sides of the same design.
class QLimiterPanel : public QModulePanel {
    Q_OBJECT
public:
    enum Code : quint8 { CodeBlock = 1, CodeCopy = 2, CodeReset = 3, CodeMeter = 4 };
    static constexpr int kMeterFloor = -60;
    // Knob sends wait for 10 ticks (200 ms) of stillness.
    static constexpr quint8 kSendTicks = 10;

    struct Side {
        quint8 moduleId;
        int channels;
        const char *caption;    // "Input Channel" / "Output Channel"
        const char *prefix;     // "I" / "O"
        const char *objectName; // style sheet selector of the panel
    };

    ~QLimiterPanel() override;

    void receive(quint8 code, quint8 direction, quint16 length, const uchar *payload) override;
    void setChannelName(uchar channel, const QString &name);
    void selectChannel(int channel);

    // Read access to the mirror (preset writer, tests) and the view.
    LimiterChannel channelState(int channel) const;
    // The channel's block as last reported, with the edits made since: every set sends it.
    const model::Record &record(int channel) const { return m_records[size_t(channel)]; }
    int shownChannel() const { return m_channel; }

    // One value with its caption, line edit and knob.
    struct Param {
        QLabel *caption = nullptr;
        QLineEdit *edit = nullptr;
        Knob *knob = nullptr;
    };
    // One meter with its value label above and caption below.
    struct Meter {
        QLabel *value = nullptr;
        QMeterWidget *meter = nullptr;
        QLabel *caption = nullptr;
    };
    struct Widgets {
        QWidget *chart = nullptr;
        QWidget *cfg = nullptr;
        QPushButton *enable = nullptr;
        qtLimitCtrl *curve = nullptr;
        Meter input, output, reduction;
        Param thresh, ratio, attack, decay;
        QLabel *channelCaption = nullptr;
        std::array<QPushButton *, kOutputChannels> channels{};
        QPushButton *copy = nullptr;
        QPushButton *reset = nullptr;
    };
    const Widgets &widgets() const { return m_w; }
    QChannelSelect *channelSelect() const { return m_chooser; }

Q_SIGNALS:
    // Gain reduction (input minus output, dB) of every channel in every meter report.
    void sigMeter(uchar channel, int value);

public Q_SLOTS:
    void setSecurityState(uchar channel, uchar state);
    void enableClicked(bool checked);
    void ThreshEditingFinished();
    void RatioEditingFinished();
    void AttackEditingFinished();
    void DecayEditingFinished();
    void ThreshChanged(float value);
    void RatioChanged(float value);
    void AttackChanged(float value);
    void DecayChanged(float value);
    void CopyToClicked();
    // args: a channel's block as its report carries it (channel, enable, threshold, ratio,
    // attack, decay; 18 bytes), copied into every channel whose bit is set in select.
    void channelCopy(uchar select, char *args);
    void ResetClicked();
    void channelChanged(int channel);

protected:
    QLimiterPanel(const Side &side, QWidget *parent);

    // Hands the record and the other side's mask to the sibling panel.
    virtual void emitSiblingCopy(uchar select, char *args) = 0;

    void poll(quint32 tick) override;
    // Meters every fifth tick, shown or not (the overview needs the gain reduction).
    int pollPeriod() const override { return 5; }
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum Value { Enable, Threshold, Ratio, Attack, Decay, ValueCount };

    const model::Field &field(Value v) const { return *m_fields[size_t(v)]; }
    double held(int channel, Value v) const { return record(channel).number(field(v)); }
    // What the value's controls show: clamped, whole where the field is whole.
    double shown(Value v) const { return model::shownNumber(field(v), held(m_channel, v)); }
    model::Limits limits(Value v) const;
    // The threshold knob turns in tenths of a dB, the others in whole units.
    static double knobScale(Value v) { return v == Threshold ? 10.0 : 1.0; }

    // Stores a new record for channel; when it is on screen, the changed fields are shown.
    void setRecord(int channel, const model::Record &next);
    // Replaces one value of the shown channel when the description lets it go out as it is.
    bool store(Value v, double value);
    void showField(Value v);
    void showChannel();
    void showMeter(Meter &m, int &shown, int value);
    void applyLock();

    void buildUi();
    void buildMeter(Meter &m, QWidget *parent);
    void buildParam(Param &p, QWidget *parent, Value v, const char *pattern);
    void retranslate();
    void connectWidgets();

    // Knob edits: store, then send after kSendTicks of stillness.
    void knobEdit(Value v, std::optional<double> value);
    // A whole-number knob's value: cut toward zero, within the limits.
    std::optional<double> knobWhole(Value v, float value) const;
    // Typed edits: store and send at once; refused text shows the stored value again.
    void typedEdit(Value v, const QLineEdit *edit);
    // Pending knob values belong to the shown channel: they go out before it changes.
    void flushSends();
    void sendBlock() const;

    Side m_side;
    const model::Message *m_params = nullptr; // the block set and its report
    std::array<const model::Field *, ValueCount> m_fields{};
    const model::Field *m_inMeter = nullptr;
    const model::Field *m_outMeter = nullptr;
    std::vector<model::Record> m_records;
    int m_channel = 0;
    std::array<uchar, kOutputChannels> m_locks{};
    std::array<QString, kOutputChannels> m_names;
    int m_shownIn = kMeterFloor, m_shownOut = kMeterFloor, m_shownReduction = 0;
    std::array<int, ValueCount> m_send{}; // threshold, ratio, attack, decay (not enable)
    Widgets m_w;
    QChannelSelect *m_chooser = nullptr;
};

// "In Limiter": module 5, inputs I1-I4.
class QInLimiter : public QLimiterPanel {
    Q_OBJECT
public:
    explicit QInLimiter(QWidget *parent = nullptr);
Q_SIGNALS:
    void sigOutCopy(uchar select, char *args);

protected:
    void emitSiblingCopy(uchar select, char *args) override { emit sigOutCopy(select, args); }
};

// "Out Limiter": module 11, outputs O1-O8.
class QOutLimiter : public QLimiterPanel {
    Q_OBJECT
public:
    explicit QOutLimiter(QWidget *parent = nullptr);
Q_SIGNALS:
    void sigInCopy(uchar select, char *args);

protected:
    void emitSiblingCopy(uchar select, char *args) override { emit sigInCopy(select, args); }
};
