// The wizard's state, step table, folder connection, template copies and look-ups.
#include "wizards/wizard.h"

#include "engine/enginestate.h"
#include "platform/apperror.h"
#include "platform/filefailure.h"
#include "dbf/dbffile.h"
#include "dbf/dbffolderconnection.h"
#include "dbf/dbfsqlfunctions.h"
#include "platform/errortext.h"
#include "platform/programfolder.h"
#include "platform/prompt.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace wizard {

using platform::AppError;
using platform::Error;

// Copies the remaining rows into memory and closes the recordset, so the list outlives the query.
// Captions replace column names by position, and columns beyond the end of captions keep the
// field's own name. indexOf() then finds a column by its caption, not by the name used in the
// query.
std::shared_ptr<RowList> RowList::read(platform::Recordset &rs, const QStringList &captions)
{
    auto list = std::make_shared<RowList>();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        list->m_columns.append({i < captions.size() ? captions.at(i) : rs.fieldName(i),
                                rs.fieldType(i)});
    }
    while (!rs.eof()) {
        QVector<QVariant> row(rs.fieldCount());
        for (int i = 0; i < rs.fieldCount(); ++i)
            row[i] = rs.value(i);
        list->m_rows.append(std::move(row));
        rs.moveNext();
    }
    rs.close();
    return list;
}

// Ignores letter case, so lookups do not depend on how the table spells its field names. With two
// columns of the same name the first is found; -1 means none.
int RowList::indexOf(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Each call gives a new recordset over the stored columns and rows, so the source is not queried
// again.
std::unique_ptr<platform::Recordset> RowList::open() const
{
    return std::make_unique<platform::MemoryRecordset>(m_columns, m_rows);
}

void WizardState::reset()
{
    // Closed explicitly because the pointer is shared: another holder would otherwise keep the
    // connection open after the assignment below drops this one.
    if (cnnDbf)
        cnnDbf->close();
    *this = WizardState();
}

// Mode and step are direct array indexes, and a value outside the table throws the subscript
// error. Index 0 is accepted, but InitWizardInfo leaves those entries blank.
const WizardStep &WizardState::step(int mode, int nStep) const
{
    if (mode < 0 || mode >= kModeCount || nStep < 0 || nStep >= kStepCount)
        throw platform::AppError(platform::Error::Subscript);
    return WizardSteps[mode][nStep];
}

WizardState &state()
{
    static WizardState s;
    // The initialiser of a function-local static runs once, so the reset is registered on the
    // first call to state() and not again on later ones.
    static const bool resetWithTheRest = [] {
        ::state::addStateReset([] { s.reset(); });
        return true;
    }();
    (void)resetWithTheRest;
    return s;
}

// Blanks the whole table and then fills steps 1 to 6 of modes 1 and 2; the remaining entries stay
// empty. The table names are more than captions: DoStep5 and two of the file builders take the
// file they work on from here, so a changed name changes which template is copied.
void InitWizardInfo()
{
    WizardState &s = state();
    for (auto &mode : s.WizardSteps)
        for (auto &step : mode)
            step = WizardStep();
    auto set = [&](int mode, int step, const QString &title, const QString &table,
                   const QString &about) {
        s.WizardSteps[mode][step] = WizardStep{title, table, about};
    };
    // Both modes open with the same first page, so the text is shared.
    const QString first = QStringLiteral(
        "Выберите тип исходной программы. Укажите  расположение файлов программы. Файлы должны "
        "находится в одном, заранее подготовленном, каталоге.");
    set(1, 1, first, QString(), QString());
    set(1, 2, QStringLiteral("Настройка на соответствие операций (проводок)"),
        QStringLiteral("s_sbs.dbf"), QString());
    set(1, 3,
        QStringLiteral("В соответствии с настройками таблицы s_sbs.dbf будут перенесены операции "
                       "со субсчетов 107н на субсчета 70н."),
        QStringLiteral("s_sbs.dbf"), QStringLiteral("nnn"));
    set(1, 4,
        QStringLiteral("Настройка на соответствие функциональной классификации расходов (ФКР)"),
        QStringLiteral("s_kbk.dbf"),
        QStringLiteral("Для ПК АКСИОК настройка не нужна. Нажмите кнопку 'ДАЛЕЕ'"));
    set(1, 5,
        QStringLiteral("В соответствии с настройками таблицы s_fkr.dbf будут перенесена "
                       "аналитика ФКР"),
        QStringLiteral("s_kbk.dbf"), QString());
    set(1, 6, QStringLiteral("Процесс сопоставления для ПК АКСИОК закончен."),
        QStringLiteral("s_prov.dbf"), QString());
    set(2, 1, first, QString(), QString());
    set(2, 2, QStringLiteral("Необходимо сделать настройку на соответствие субсчетов и аналитики"),
        QStringLiteral("1c_sbs.dbf"), QString());
    set(2, 3,
        QStringLiteral("В соответствии с настройками таблицы 1с_sbs.dbf будут перенесены остатки "
                       "и операции Сделайте необходимую вам настройку."),
        QStringLiteral("1c_sbs.dbf"),
        QStringLiteral("В программе 1С Бухгалтерия для каждого субчета используются 5 уровней "
                       "аналитики (субконто).  Необходимо  правильно указать какие справочники "
                       "Зентра соответсвуют этим аналитическим признакам (субконто). При "
                       "необходимости можно указать дополнительные аналитические признаки и их "
                       "значение, если субсчет подразумевает их в своем обозначении."));
    set(2, 4,
        QStringLiteral("Необходимо сделать настройку на соответствие значений (кодов) "
                       "нижеперечисленных справочников 1С и Зентра. Это связано с тем, что эти "
                       "справочники не конвертируются или при конвертировании могут измениться "
                       "коды записей. Настройки будут сохранены в таблице 1c_ap.dbf"),
        QStringLiteral("1c_ap.dbf"), QString());
    set(2, 5,
        QStringLiteral("На этом шаге присходит настройка таблицы 1c_ap.dbf.  Укажите для каждого "
                       "исходного значения справочников 1С Бухгалтерии соответствующие значения "
                       "из справочников Зентра."),
        QStringLiteral("1c_ap.dbf"),
        QStringLiteral("Первые четыре столбца взяты из 1C Бухгалтерия, пятый заполнен согласно "
                       "Шагу №3 мастера. Вам необходимо правильно заполнить столбец 'Значение из "
                       "Зентра'. Если для какого-то значения нет расшифровки, то необходимо "
                       "посмотреть значение в 1С Бухгалтерия, открыв справочник, указанный во "
                       "2-м столбце."));
    set(2, 6,
        QStringLiteral("Конвертирование остатков из 1С Бухгалтерия на основании сделанных "
                       "настроек. Мастер сначала создаст вспомагательную таблицу 1с_rest.dbf. "
                       "Если выбрана опция 'Начать конвертирвание', то запустятся объекты "
                       "'Остатки' и 'Операции'"),
        QStringLiteral("1c_rest.dbf"), QString());
}

// Closes the previous connection before trying the new folder. If that fails, the state is left
// without a connection: the caller gets a null pointer after the message, and dbf() throws from
// then on until a later call succeeds.
std::shared_ptr<platform::Connection> OpenDbfConnection(const QString &strFolder)
{
    WizardState &s = state();
    if (s.cnnDbf) {
        s.cnnDbf->close();
        s.cnnDbf.reset();
    }
    try {
        s.cnnDbf = std::make_shared<platform::DbfFolderConnection>(strFolder);
    } catch (const std::exception &error) {
        platform::MsgBox(QStringLiteral("Ошибка подключения к к каталогу ") + strFolder
                         + QStringLiteral("\n") + platform::errorText(error));
        return nullptr;
    }
    return s.cnnDbf;
}

// Gives a reference to the connection owned by the state, so it must not be kept across
// OpenDbfConnection or a reset, which drop that connection.
platform::Connection &dbf()
{
    if (!state().cnnDbf)
        throw platform::AppError(platform::Error::ConnectionClosed, QStringLiteral("Connection"));
    return *state().cnnDbf;
}

// Just joins folder and name; whether the file exists is left to the caller.
QString sourceFile(const QString &fileName)
{
    return QDir(state().strSourcePath).filePath(fileName);
}

// Puts a fresh copy of a template into the source folder in place of the file already there, whose
// rows are lost. The template and the folder are checked before anything is deleted, so a missing
// template leaves the old file untouched.
void CopyTemplate(const QString &fileName)
{
    const QString plain = platform::plainFileName(fileName);
    const QString templates = QDir(platform::programFolder()).filePath(QStringLiteral("Source"));
    // The search ignores letter case, so the template may be spelled differently on disk; the copy
    // takes the spelling asked for.
    const QString from = platform::DbfFile::findFileNoCase(templates, plain);
    if (from.isEmpty()) {
        throw AppError(Error::FileNotFound, QStringLiteral("Wizard"),
                       QStringLiteral("Не найден шаблон %1")
                           .arg(QDir::toNativeSeparators(QDir(templates).filePath(plain))));
    }
    const QString folder = state().strSourcePath;
    // The empty path is tested on its own because QDir would take it for the current directory.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        throw AppError(Error::PathNotFound, QStringLiteral("Wizard"),
                       QStringLiteral("Каталог %1 не найден").arg(QDir::toNativeSeparators(folder)));
    }
    const QString to = QDir(folder).filePath(plain);
    // A file of the same name in another letter case would be found instead of the copy.
    for (;;) {
        // Where the file system tells letter case apart, several spellings can exist side by side,
        // so the search repeats until none is left. It cannot run forever on a file that resists
        // deletion, because a failed remove throws. Clearing the name is needed in any case:
        // QFile::copy does not overwrite an existing file.
        const QString existing = platform::DbfFile::findFileNoCase(folder, plain);
        if (existing.isEmpty())
            break;
        QFile old(existing);
        if (!old.remove()) {
            throw AppError(Error::PathFileAccess, QStringLiteral("Wizard"),
                           QStringLiteral("Не удалось заменить файл %1: %2")
                               .arg(QDir::toNativeSeparators(existing),
                                    platform::fileFailureText(old, platform::FileUse::Write)));
        }
    }
    QFile source(from);
    if (!source.copy(to)) {
        throw AppError(Error::PathFileAccess, QStringLiteral("Wizard"),
                       QStringLiteral("Не удалось скопировать файл %1 в %2: %3")
                           .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                                platform::fileFailureText(source, platform::FileUse::Read)));
    }
    // QFile::copy carries the template's permissions over, so a read-only template would give a
    // copy that no records could be added to.
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner
                                  | QFileDevice::ReadOwner);
}

// Drops the extension in either letter case and accepts just ASCII letters, digits and
// underscores: "1C_Rest.DBF" gives "1C_Rest", while a name with a folder, a blank or nothing left
// throws. Callers put the result straight into SQL text, so the check has to stay ahead of that.
QString tableOfFile(const QString &fileName)
{
    QString table = fileName;
    table.remove(QStringLiteral(".dbf"), Qt::CaseInsensitive);
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plainName.match(table).hasMatch()) {
        throw AppError(Error::InvalidArgument, QStringLiteral("Wizard"),
                       QStringLiteral("Недопустимое имя таблицы: %1").arg(fileName));
    }
    return table;
}

// Removes trailing white space, such as the blanks that pad a DBF text field, and keeps leading
// blanks. A text of blanks alone becomes empty.
QString rtrim(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

// The common text form used for comparing, joining and looking up values, so a change here also
// changes which keys match.
QString valueText(const QVariant &value)
{
    if (platform::isNullValue(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A whole number is written without a decimal part or exponent, so 12.0 becomes "12" and
        // equals a code stored as text. Below 1e15 the conversion to a 64-bit integer is exact.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". Infinite and
        // undefined values also end up here, since the test above lets finite ones through.
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::Bool:
        // Written as a digit because QVariant's own text would be "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return rtrim(value.toString());
    }
}

// The captions given here are also the column names that GetApCode and GetApName search for, so
// the three must change together.
std::shared_ptr<RowList> ReadApList(platform::Connection &cnn)
{
    auto rs = cnn.openRecordset(
        QStringLiteral("SELECT name_Ap, code_ap FROM teln_ap ORDER BY name_Ap"));
    return RowList::read(*rs, {QStringLiteral("Наименование аналитики"),
                               QStringLiteral("Код аналитики")});
}

namespace {

// The column named name of the list, or the subscript error (the name is not in the list).
int columnOf(const RowList &rs, const QString &name)
{
    const int column = rs.indexOf(name);
    if (column < 0) {
        throw AppError(Error::ItemNotFound, QStringLiteral("Wizard"));
    }
    return column;
}

QString findInList(const RowList *rs, const QString &key, const QString &keyColumn,
                   const QString &resultColumn)
{
    // An empty key is answered before the list is looked at, so a null list is an error just when
    // there is something to find.
    if (key.isEmpty())
        return QString();
    if (!rs) {
        throw AppError(Error::ObjectNotSet, QStringLiteral("Wizard"));
    }
    const int keyIndex = columnOf(*rs, keyColumn);
    const int resultIndex = columnOf(*rs, resultColumn);
    // The cells are compared through valueText, which drops trailing blanks, so the key has to
    // lose its own. The comparison respects letter case, the first matching row wins, and no match
    // gives an empty string.
    const QString wanted = rtrim(key);
    for (int row = 0; row < rs->rowCount(); ++row) {
        if (valueText(rs->value(row, keyIndex)) == wanted)
            return valueText(rs->value(row, resultIndex));
    }
    return QString();
}

}  // namespace

QString GetApCode(const RowList *rs, const QString &strName)
{
    return findInList(rs, strName, QStringLiteral("Наименование аналитики"),
                      QStringLiteral("Код аналитики"));
}

QString GetApName(const RowList *rs, const QString &strCode)
{
    return findInList(rs, strCode, QStringLiteral("Код аналитики"),
                      QStringLiteral("Наименование аналитики"));
}

// Needs 1c_vygr.dbf in the connected folder. The first matching row decides; an empty name or an
// unknown kind gives an empty string, which Make1C_AP takes as having no dictionary.
QString GetDictFile(const QString &strDictName)
{
    if (strDictName.isEmpty())
        return QString();
    auto rs = dbf().openRecordset(
        QStringLiteral("SELECT filename FROM 1c_vygr WHERE Dict_name = ?"),
        {rtrim(strDictName)});
    const QString result = rs->eof() ? QString() : valueText(rs->value(0));
    rs->close();
    return result;
}

// The fallback depends on the mode. Mode 2 returns the right-trimmed source value when nothing is
// mapped, mode 3 returns an empty string, and other modes return an empty string without a query.
QString GetDictValue(const QString &strAccount, const QString &strValue, const QString &strCode)
{
    const int mode = state().nWizardMode;
    if (mode == 2) {
        QString result = rtrim(strValue);
        auto rs = dbf().openRecordset(
            QStringLiteral("SELECT dict_val FROM 1c_ap WHERE s_sbs = ? AND dict_code = ? AND "
                           "s_val = ?"),
            {rtrim(strAccount), rtrim(strCode), rtrim(strValue)});
        // A row left without a destination value on page 5 maps nothing: the
        // source value passes through.
        for (; !rs->eof(); rs->moveNext()) {
            // Searching goes on past empty cells: if the first matching row has no dict_val and
            // the second has "15", the result is "15".
            const QString mapped = valueText(rs->value(0));
            if (!mapped.isEmpty()) {
                result = mapped;
                break;
            }
        }
        rs->close();
        return result;
    }
    if (mode == 3) {
        QString result;
        // Here the key is the account and the value alone; strCode is not used, and the parameters
        // are passed without trimming.
        auto rs = dbf().openRecordset(
            QStringLiteral("SELECT dict_val FROM parus_ap WHERE parus_sbs = ? AND parus_ap = ?"),
            {strAccount, strValue});
        if (!rs->eof())
            result = valueText(rs->value(0));
        rs->close();
        return result;
    }
    return QString();
}

// Joins the three parts into one hash key, each preceded by its length. Without the lengths,
// account "ab" with code "c" and account "a" with code "bc" would both run together as "abc". Each
// part is trimmed and passed through russianKey, on the storing side and the asking side alike, so
// both must keep using this method.
QByteArray DictValueMap::key(const QString &account, const QString &code, const QString &value)
{
    QByteArray k;
    for (const QString &part : {account, code, value}) {
        const QByteArray partKey = platform::russianKey(rtrim(part));
        const qint32 length = qint32(partKey.size());
        k.append(reinterpret_cast<const char *>(&length), sizeof length);
        k.append(partKey);
    }
    return k;
}

// Loads the mode 2 mapping in one pass, as the in-memory counterpart of GetDictValue for loops
// over many rows. It is a snapshot: later edits of 1c_ap do not reach a map already read.
DictValueMap DictValueMap::read(platform::Connection &cnn)
{
    DictValueMap map;
    auto rs = cnn.openRecordset(
        QStringLiteral("SELECT s_sbs, dict_code, s_val, dict_val FROM 1c_ap ORDER BY RECNO()"));
    for (; !rs->eof(); rs->moveNext()) {
        // A Null key field matches no parameter.
        if (platform::isNullValue(rs->value(0)) || platform::isNullValue(rs->value(1))
            || platform::isNullValue(rs->value(2)))
            continue;
        const QString mapped = valueText(rs->value(3));
        if (mapped.isEmpty())
            continue;  // no destination value: the source value passes through
        const QByteArray k =
            key(valueText(rs->value(0)), valueText(rs->value(1)), valueText(rs->value(2)));
        // Records come in file order and the first one with a destination value is kept. As empty
        // ones were skipped above, a key with "" and then "15" maps to "15", as in GetDictValue.
        if (!map.m_values.contains(k))
            map.m_values.insert(k, mapped);
    }
    rs->close();
    return map;
}

QString DictValueMap::value(const QString &strAccount, const QString &strValue,
                            const QString &strCode) const
{
    // The key is built as account, code, value, whereas this method takes the value before the
    // code. All three are strings, so the compiler would not notice a swap.
    const auto it = m_values.constFind(key(strAccount, strCode, strValue));
    // A value with no mapping comes back as it was, less its trailing blanks.
    return it == m_values.cend() ? rtrim(strValue) : *it;
}

}  // namespace wizard
