// cmnDlg: the main window's common file dialog, on QFileDialog. The filter
// comes in the form "Файл MDB|*.mdb"; a cancelled dialog leaves the file name
// empty.
#pragma once

#include "schema/shemaports.h"

class QWidget;

class FileDialog final : public CommonDialogPort {
public:
    explicit FileDialog(QWidget *parent) : m_parent(parent) {}

    void setFileName(const QString &fileName) override { m_fileName = fileName; }
    QString fileName() const override { return m_fileName; }
    void setFilter(const QString &filter) override { m_filter = filter; }
    void setInitDir(const QString &folder) override { m_initDir = folder; }
    void ShowOpen() override;
    void ShowSave() override;

    // "Файл MDB|*.mdb|Все|*.*" as QFileDialog filters: "Файл MDB (*.mdb);;Все (*.*)".
    static QString qtFilter(const QString &filter);

private:
    // The file name when one is set, else the start folder.
    QString startPath() const;

    QWidget *m_parent;
    QString m_fileName;
    QString m_filter;
    QString m_initDir;
};
