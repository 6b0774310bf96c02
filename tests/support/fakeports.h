// Null-object and recording stand-ins for the ports the model and the engine
// draw through: the main window, the common file dialog, the
// protocol's text box, the progress bar and the progress window. A test
// derives from the null ones and overrides only what it watches.
#pragma once

#include "objectrows.h"

#include "engine/procbar.h"
#include "engine/progressport.h"
#include "engine/protocolsink.h"
#include "platform/apperror.h"
#include "schema/mainformport.h"
#include "schema/shemaports.h"

#include <QList>
#include <QString>
#include <QStringList>

// A main window that shows nothing.
class NullMainForm : public MainFormPort {
public:
    QString caption() const override { return {}; }
    void setCaption(const QString &) override {}
    void DrawInfo() override {}
    void DrawMenu(int) override {}
    void SortByProirity() override {}
    void ShowStatusProgress(const QString &, qint16) override {}
    void HideStatusProgress() override {}
    double progressValue() const override { return 0; }
    void setProgressValue(double) override {}
    void clearSchemaList() override {}
    void addSchemaListItem(const QString &, qint32) override {}
    void setSchemaListText(const QString &) override {}
    void doEvents() override {}
};

// Installs form as objMainForm while it lives; the null form again after.
class ScopedMainForm {
public:
    explicit ScopedMainForm(MainFormPort &form) { setMainForm(&form); }
    ~ScopedMainForm() { setMainForm(nullptr); }
    ScopedMainForm(const ScopedMainForm &) = delete;
    ScopedMainForm &operator=(const ScopedMainForm &) = delete;
};

// A null main window that is objMainForm while it lives.
class InstalledMainForm : public NullMainForm {
public:
    InstalledMainForm() { setMainForm(this); }
    ~InstalledMainForm() override { setMainForm(nullptr); }
};

// The common dialog: Open and Save answer with the next scripted file name,
// or with fallback when none is left ("" = cancelled). Records what was shown.
class ScriptedFileDialog : public CommonDialogPort {
public:
    ScriptedFileDialog() = default;
    explicit ScriptedFileDialog(QString fallbackAnswer) : fallback(std::move(fallbackAnswer)) {}

    void setFileName(const QString &name) override { current = name; }
    QString fileName() const override { return current; }
    void setFilter(const QString &text) override
    {
        filter = text;
        filters.append(text);
    }
    void setInitDir(const QString &folder) override { initDirs << folder; }
    void ShowOpen() override { answer(QStringLiteral("open")); }
    void ShowSave() override { answer(QStringLiteral("save")); }

    QStringList answers;
    QStringList initDirs;   // every starting folder set
    QString fallback;
    QStringList shown;      // "open" / "save", one per showing
    QString filter;         // the last filter set
    QStringList filters;
    QString current;
    bool emptiedBeforeShow = false;  // the file name was "" when last shown

private:
    void answer(const QString &kind)
    {
        shown << kind;
        emptiedBeforeShow = current.isEmpty();
        current = answers.isEmpty() ? fallback : answers.takeFirst();
    }
};

// The protocol's text box as plain text.
class StringSink final : public ProtocolSink {
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};

// A progress bar that keeps its range and value (-1 until set, unless given).
class RecordingBar final : public ProcBar {
public:
    RecordingBar() = default;
    RecordingBar(int minimum, int maximum, int value) : min(minimum), max(maximum), current(value)
    {
    }

    void setMin(int value) override { min = value; }
    void setMax(int value) override { max = value; }
    int value() const override { return current; }
    void setValue(int value) override { current = value; }

    int min = -1;
    int max = -1;
    int current = -1;
};

// frmProcess as the run driver sees it: two recording bars and two labels;
// records its showing and closing and every object caption.
class RecordingProcessWindow : public ProcessWindowPort {
public:
    ProcBar &ProgressBar1() override { return bar1; }
    ProcBar &ProgressBar2() override { return bar2; }
    QString lblObject() const override { return m_object; }
    void setLblObject(const QString &text) override
    {
        m_object = text;
        objects.append(text);
    }
    QString lblInfo() const override { return m_info; }
    void setLblInfo(const QString &text) override { m_info = text; }
    void Show() override { events.append(QStringLiteral("Show")); }
    void Unload() override { events.append(QStringLiteral("Unload")); }

    RecordingBar bar1{0, 100, 0}, bar2{0, 100, 0};  // as a fresh progress bar
    QStringList events;
    QStringList objects;

private:
    QString m_object;
    QString m_info = QStringLiteral("Объект:");
};
