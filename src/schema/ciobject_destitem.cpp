// Destination fields of the conversion object: the fixed field set of each
// destination kind (the codes are the names the conversion routines look the
// values up by), the fields the destination describes, and filling the
// mapping grid from the field list.
#include "schema/ciobject.h"

#include "platform/apperror.h"
#include "platform/recordset.h"
#include "schema/mappinggrid.h"

namespace {

constexpr quint32 kNavy = 0x800000;
constexpr int kAlignCentre = 1;

// A text column of a describing row; Null or a missing column fails the row.
QString rowText(const platform::Recordset &rs, const QString &column)
{
    // A missing column and a Null value fail with different errors: a negative index means the
    // recordset has no such column, while Null is checked only after the value has been read.
    const int index = rs.indexOf(column);
    if (index < 0)
        throw platform::AppError(platform::Error::ItemNotFound, QStringLiteral("Recordset"));
    const QVariant value = rs.value(index);
    if (platform::isNullValue(value))
        throw platform::AppError(platform::Error::InvalidUseOfNull);
    return value.toString();
}

// LINK goes through rowText, so Null and a missing column fail there first. The trimmed text must
// then be a whole qint32: " 12 " gives 12, while an empty text, "12.0" or a number out of range
// raises TypeMismatch.
qint32 rowLink(const platform::Recordset &rs)
{
    const QString text = rowText(rs, QStringLiteral("LINK")).trimmed();
    bool ok = false;
    const qint32 link = text.toInt(&ok);
    if (!ok)
        throw platform::AppError(platform::Error::TypeMismatch);
    return link;
}

// The mark is one value out of a set, not a combination of bits, so the primary and foreign key
// pair needs its own case. An unknown mark gives an empty text, which leaves the grid cell blank.
QString markText(quint8 mark)
{
    switch (mark) {
    case prName:
        return QStringLiteral("<NAME>");
    case prCode:
        return QStringLiteral("<CODE>");
    case prFK:
        return QStringLiteral("<FK>");
    case prPKFK:
        return QStringLiteral("<PK><FK>");
    case prPK:
        return QStringLiteral("<PK>");
    case prObject:
        return QStringLiteral("<OBJECT>");
    default:
        return QString();
    }
}

// The group codes below are compared with m_strDestCode by ==, so letter case, spaces and alphabet
// all count. kStaffCell is different: it serves as both caption and code of a field.
const QString kMainData = QStringLiteral("MAIN_DATA");
const QString kVacations = QStringLiteral("VACATIONS");
const QString kPurposes = QStringLiteral("PURPOSES_DISPLACES");
const QString kHistory = QStringLiteral("HISTORY");
const QString kSubAccounts = QStringLiteral("Субсчета");
const QString kAnalyticRest = QStringLiteral("Аналитические остатки");
const QString kStaffCell = QStringLiteral("Занимает ячейку штатного");

}  // namespace

// Fields are numbered from 1 and element 0 is an unused filler. On an empty list the filler is
// created first, the count goes from 0 to 1, the vector is resized to 2 and the record lands at
// index 1.
void cIObject::AppendProp(const QString &caption, const QString &code, qint32 link,
                          bool fixedField)
{
    if (m_properties.empty())
        m_properties.emplace_back();
    DestFieldRec rec;
    rec.DEST_FNAME = caption;
    rec.CODE = code;
    rec.LINK = link;
    ++m_nPropertyCount;
    // A fixed field carries its own number here, while a field described by a recordset row
    // carries 0. Readers of DEST_FPOS can thus tell the two sorts apart.
    rec.DEST_FPOS = fixedField ? m_nPropertyCount : 0;
    m_properties.resize(static_cast<size_t>(m_nPropertyCount) + 1);
    m_properties[m_nPropertyCount] = rec;
}

// Builds the list in a set order: the fixed fields of the destination kind, then one field per
// remaining row, then for one group a closing fixed field. Reading starts at the recordset's
// current row and ends at its end, so the caller positions it beforehand.
void cIObject::setPropSource(platform::Recordset &rs)
{
    // The calls below only append and continue from the current count, so the old list has to go
    // before the first of them.
    ClearProps();
    const DestKind kind = destKind(m_strDestGroup);
    switch (kind) {
    case DestKind::FaceMap: AddFaceMapProp(); break;
    case DestKind::Staff: AddStaffProp(); break;
    case DestKind::Accounts: AddAccountsProp(); break;
    case DestKind::Postings: AddGProvProp(); break;
    case DestKind::Rest: AddRestProp(); break;
    case DestKind::Orders: AddDocProp(); break;
    // Other kinds have no fixed set here; their fields come from the rows alone.
    default: break;
    }

    while (!rs.eof()) {
        // All three values are read before anything is appended, so a row that fails adds no
        // half-filled field.
        const QString name = rowText(rs, QStringLiteral("NAME"));
        const qint32 link = rowLink(rs);
        const QString code = rowText(rs, QStringLiteral("CODE"));
        AppendProp(name, code, link, false);
        rs.moveNext();
    }

    // This field comes after the described ones, so its number depends on how many rows there
    // were. With MAIN_DATA, four fixed fields and two rows take 1 to 6, and this one gets number
    // and DEST_FPOS 7.
    if (kind == DestKind::FaceMap && m_strDestCode == kMainData)
        AppendProp(kStaffCell, kStaffCell, 0, true);
}

// Grid row i shows field i, with the headings in row 0. MakeStrSELECT later reads the caption,
// source field and source table back from columns 0, 1 and 2, so moving a column here means
// changing it there as well.
void cIObject::ShowProp(MappingGrid &grid) const
{
    const qint16 n = PropertyCount();
    grid.setRows(n + 1);
    grid.setTextMatrix(0, 1, QStringLiteral("Поле источника"));
    grid.setTextMatrix(0, 2, QStringLiteral("Источник"));
    grid.setTextMatrix(0, 3, QStringLiteral("Тип"));
    grid.setTextMatrix(0, 4, QStringLiteral("Вывод на экран"));
    grid.setTextMatrix(0, 5, QStringLiteral("Признак"));
    for (qint16 i = 1; i <= n; ++i) {
        const DestFieldRec &rec = field(i);
        grid.setTextMatrix(i, 0, rec.DEST_FNAME);
        grid.setTextMatrix(i, 1, rec.SOURCE_FNAME);
        grid.setTextMatrix(i, 2, rec.SOURCE_TNAME);
        grid.setTextMatrix(i, 3, rec.DEST_FTYPE);
        // The cell setters below take no coordinates and act on the current cell, so row and
        // column have to be set before each group of them.
        grid.setRow(i);
        grid.setCol(5);
        grid.setCellText(markText(rec.PRIZNAK));
        grid.setCellForeColor(kNavy);
        grid.setCol(4);
        // The picture only mirrors VISIBLE. The SELECT generator tests the flag in the field
        // record, not what the cell shows.
        grid.setCellPicture(rec.VISIBLE ? QStringLiteral("CHECK2") : QStringLiteral("UNCHECK"));
        grid.setCellPictureAlignment(kAlignCentre);
    }
    grid.setCol(5);
}

// The set grows with the group: MAIN_DATA, VACATIONS and PURPOSES_DISPLACES get four fields each,
// HISTORY gets three and other groups just the first two. Those two have an empty code, so they
// cannot be told apart by CODE.
void cIObject::AddFaceMapProp()
{
    const QString sub = m_strDestCode;
    AppendProp(QStringLiteral("Таб. номер"), QString(), 0, true);
    AppendProp(QStringLiteral("Код орг-ции"), QString(), 0, true);
    if (sub == kMainData) {
        AppendProp(QStringLiteral("Код должности"), QStringLiteral("Код должности"), 0, true);
        AppendProp(QStringLiteral("Код подразделения"), QStringLiteral("Код подразделения"), 0,
                   true);
    }
    if (sub == kVacations || sub == kPurposes)
        AppendProp(QStringLiteral("Номер документа"), QStringLiteral("Номер документа"), 0, true);
    if (sub == kVacations || sub == kPurposes || sub == kHistory)
        AppendProp(QStringLiteral("Дата документа"), QStringLiteral("Дата документа"), 0, true);
}

// Caption and code are the same text for these fields, so the grid shows the codes themselves.
void cIObject::AddDocProp()
{
    for (const char *code : {"ORDER_TYPE", "NUMBER", "DATE", "COMMENT"})
        AppendProp(QLatin1String(code), QLatin1String(code), 0, true);
}

// The order of the table fixes the numbers: setPropSource calls this on a cleared list, so the
// nine entries become fields 1 to 9. Inserting an entry renumbers those after it.
void cIObject::AddStaffProp()
{
    static const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("Код отдела"), QStringLiteral("SUBDIV")},
        {QStringLiteral("Наименование отдела"), QStringLiteral("SUBDIVNAME")},
        {QStringLiteral("Код должности"), QStringLiteral("POST")},
        {QStringLiteral("Наименование должности"), QStringLiteral("POSTNAME")},
        {QStringLiteral("Оклад"), QStringLiteral("OKLAD")},
        {QStringLiteral("ЕТС"), QStringLiteral("ETS")},
        {QStringLiteral("Кол-во ставок"), QStringLiteral("NUM_STAKE")},
        {QStringLiteral("Дата начала"), QStringLiteral("DATE_BEGIN")},
        {QStringLiteral("Дата конца"), QStringLiteral("DATE_END")},
    };
    for (const auto &[caption, code] : fields)
        AppendProp(caption, code, 0, true);
}

// The sub-account group gets seven descriptive fields followed by the seven numbered ones,
// fourteen in all; other groups get only the numbered ones. The first numbered field is therefore
// field 8 in one case and field 1 in the other.
void cIObject::AddAccountsProp()
{
    if (m_strDestCode == kSubAccounts) {
        static const QList<QPair<QString, QString>> fields = {
            {QStringLiteral("Код субсчета"), QStringLiteral("CODE")},
            {QStringLiteral("Глава плана счетов"), QStringLiteral("OBJECT_TASK")},
            {QStringLiteral("Наименование"), QStringLiteral("NAME")},
            {QStringLiteral("Тип сальдо"), QStringLiteral("OBJECT_TYPE")},
            {QStringLiteral("Признак КСУ"), QStringLiteral("KSU")},
            {QStringLiteral("Порядок"), QStringLiteral("ORDERS")},
            {QStringLiteral("Признак забалансового"), QStringLiteral("ZABALANS")},
        };
        for (const auto &[caption, code] : fields)
            AppendProp(caption, code, 0, true);
    }
    // Latin "A", Cyrillic "П", digit.
    for (int k = 1; k <= 7; ++k) {
        // The mixed alphabets are part of the code: a text typed entirely in Cyrillic looks the
        // same but does not compare equal.
        const QString code = QStringLiteral("AП") + QString::number(k);
        AppendProp(code, code, 0, true);
    }
}

// Gives 36 fields: 14 of the document and the entry, then 11 analytics for debit (15 to 25) and
// the same 11 for credit (26 to 36).
void cIObject::AddGProvProp()
{
    static const QList<QPair<QString, QString>> document = {
        {QStringLiteral("Номер документа"), QStringLiteral("NUMBER")},
        {QStringLiteral("Дата документа"), QStringLiteral("DATE")},
        {QStringLiteral("Тип документа"), QStringLiteral("OBJECT")},
        {QStringLiteral("Дата проведения"), QStringLiteral("DATE_PROV")},
        {QStringLiteral("Наимен. операции"), QStringLiteral("NAME_OPER")},
        {QStringLiteral("Сумма"), QStringLiteral("SUMMA")},
        {QStringLiteral("Кол-во"), QStringLiteral("QUANTITY")},
        {QStringLiteral("Сторно"), QStringLiteral("STORNO")},
        {QStringLiteral("Счет дебета"), QStringLiteral("DEBIT")},
        {QStringLiteral("ОСГУ (Дб)"), QStringLiteral("OSGU_D")},
        {QStringLiteral("Счет кредита"), QStringLiteral("CREDIT")},
        {QStringLiteral("ОСГУ (Кт)"), QStringLiteral("OSGU_K")},
        {QStringLiteral("Вид операции"), QStringLiteral("ECON_OPER")},
        {QStringLiteral("Описание проводки"), QStringLiteral("NAME")},
    };
    // Each pair is a base for two fields: "КБК" with "KBK" becomes "Дт КБК" with "KBKDT" and "Кт
    // КБК" with "KBKKT". One entry added here adds two fields and shifts the whole credit block.
    static const QList<QPair<QString, QString>> analytics = {
        {QStringLiteral("КБК"), QStringLiteral("KBK")},
        {QStringLiteral("ЭКР"), QStringLiteral("EKR")},
        {QStringLiteral("Организация"), QStringLiteral("DEP")},
        {QStringLiteral("Подразделение"), QStringLiteral("SUB")},
        {QStringLiteral("Таб.номер"), QStringLiteral("EMP")},
        {QStringLiteral("Номенклатура"), QStringLiteral("NOMEN")},
        {QStringLiteral("Инвент. номер"), QStringLiteral("INV")},
        {QStringLiteral("КАУ"), QStringLiteral("KAU")},
        {QStringLiteral("Счет организации"), QStringLiteral("DEP_ACC")},
        {QStringLiteral("ТМЦ"), QStringLiteral("TMC")},
        {QStringLiteral("Дата"), QStringLiteral("INDATE")},
    };
    for (const auto &[caption, code] : document)
        AppendProp(caption, code, 0, true);
    for (const auto &[name, code] : analytics)
        AppendProp(QStringLiteral("Дт ") + name, code + QStringLiteral("DT"), 0, true);
    for (const auto &[name, code] : analytics)
        AppendProp(QStringLiteral("Кт ") + name, code + QStringLiteral("KT"), 0, true);
}

void cIObject::AddRestProp()
{
    AppendProp(QStringLiteral("Субсчет"), QStringLiteral("SBS"), 0, true);
    AppendProp(QStringLiteral("Дата"), QStringLiteral("MON"), 0, true);
    AppendProp(QStringLiteral("Сумма по дебету"), QStringLiteral("SUM_D"), 0, true);
    AppendProp(QStringLiteral("Сумма по кредиту"), QStringLiteral("SUM_K"), 0, true);
    // The quantity is appended last, so the first four fields keep the same numbers in both
    // groups.
    if (m_strDestCode == kAnalyticRest)
        AppendProp(QStringLiteral("Количество"), QStringLiteral("KOL"), 0, true);
}
