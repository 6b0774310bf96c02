#include "wizards/fittedtable.h"

#include <algorithm>

namespace wizard {

namespace {

constexpr int kWidestText = 254;

}  // namespace

QHash<QString, int> sourceTextWidths(const QString &folder, const QString &tableName)
{
    QHash<QString, int> widths;
    const QString path = platform::DbfFile::findTableFile(folder, tableName);
    if (path.isEmpty())
        return widths;  // the statement that reads the table names what is missing
    platform::DbfFile file;
    file.openHeader(path);
    for (const platform::DbfField &field : file.fields()) {
        if (field.type == 'C' || field.type == 'V')
            widths.insert(field.name.toUpper(), field.length);
        else if (field.type == 'M')
            widths.insert(field.name.toUpper(), kWidestText);
    }
    return widths;
}

namespace {

// Makes the empty table at tablePath again with its fields as change leaves
// them (change says whether it changed the field). Nothing is written when the
// table has records, holds a memo field, or no field changed.
template <typename Change>
void remakeEmptyTable(const QString &tablePath, Change change)
{
    QVector<platform::DbfField> fields;
    quint8 codePage = 0;
    quint8 version = 0;
    bool changed = false;
    {
        platform::DbfFile file;
        file.openHeader(tablePath);
        if (file.recordCount() != 0)
            return;
        codePage = file.codePageMark();
        version = file.version();
        for (platform::DbfField field : file.fields()) {
            if (field.type == '0')
                continue;  // _NullFlags: made again from the fields
            if (field.type == 'M' || field.type == 'G' || field.type == 'W')
                return;  // a memo file would have to follow; values are cut instead
            changed |= change(field);
            fields.append(field);
        }
    }
    if (changed)
        platform::DbfFile::create(tablePath, fields, codePage, version);
}

}  // namespace

void widenTextFields(const QString &tablePath, const QHash<QString, int> &widths)
{
    remakeEmptyTable(tablePath, [&](platform::DbfField &field) {
        const int wanted = std::min(widths.value(field.name.toUpper()), kWidestText);
        if (field.type != 'C' || wanted <= field.length)
            return false;
        field.length = wanted;
        return true;
    });
}

void makeTextField(const QString &tablePath, const QString &name, int width)
{
    const int length = std::min(width, kWidestText);
    remakeEmptyTable(tablePath, [&](platform::DbfField &field) {
        if (field.name.compare(name, Qt::CaseInsensitive) != 0
            || (field.type == 'C' && field.length == length))
            return false;
        field.type = 'C';
        field.length = length;
        field.decimals = 0;
        return true;
    });
}

QVariant TextCutter::fit(const platform::DbfField &field, const QVariant &value)
{
    if (field.type != 'C' || value.isNull() || value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    if (text.size() <= field.length)
        return value;
    // Trailing blanks beyond the width are no loss.
    qsizetype end = text.size();
    while (end > field.length && text.at(end - 1) == QLatin1Char(' '))
        --end;
    if (end > field.length)
        ++m_cut;
    return text.left(field.length);
}

QString cutValuesText(const QString &fileName, int count)
{
    return QStringLiteral("В таблице %1 значений, обрезанных по ширине поля: %2")
        .arg(fileName)
        .arg(count);
}

}  // namespace wizard
