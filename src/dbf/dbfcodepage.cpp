// Code pages of DBF tables: the byte-to-character tables, and which code page
// a table's mark (byte 29) and its text stand for.
#include "dbf/dbffile.h"

#include <QDir>
#include <QStringDecoder>
#include <cstring>

namespace platform {

namespace {

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const char *data, qint64 length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + length;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        quint32 cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += extra + 1;
    }
    return true;
}

}  // namespace

QString DbfCodePage::codecName(quint8 mark)
{
    switch (mark) {
    case 0x65: case 0x26: return QStringLiteral("IBM866");
    case 0x01: return QStringLiteral("IBM437");
    case 0x02: return QStringLiteral("IBM850");
    case 0x03: return QStringLiteral("windows-1252");
    case 0xC8: return QStringLiteral("windows-1250");
    default: return QStringLiteral("windows-1251");
    }
}

bool DbfCodePage::isKnownMark(quint8 mark)
{
    switch (mark) {
    case 0x00: case 0x65: case 0x26: case 0xC9: case 0x57:
    case 0x01: case 0x02: case 0x03: case 0xC8:
        return true;
    default:
        return false;
    }
}

DbfCodePage::DbfCodePage(quint8 mark, bool utf8)
    : m_name(utf8 ? QStringLiteral("UTF-8") : codecName(mark)), m_utf8Text(utf8)
{
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString single = utf8 ? codecName(mark) : m_name;
    QStringDecoder decoder(single.toLatin1().constData());
    QString text = decoder.isValid() ? decoder.decode(all) : QString();
    // Bytes below 0x80 are ASCII in every code page, as the cells and the encoder
    // take them: the IBM tables would swap 0x1A, 0x1C and 0x7F.
    for (int i = 0; i < 256; ++i) {
        char16_t c = u'\uFFFD';
        if (i < 128)
            c = char16_t(i);
        else if (text.size() == 256)
            c = text.at(i).unicode();
        m_toUnicode[i] = c;
        m_utf8[i] = QString(QChar(c)).toStdString();
        std::memset(m_utf8Bytes[i], 0, 4);
        m_utf8Length[i] = quint8(std::min<size_t>(m_utf8[i].size(), 4));
        std::memcpy(m_utf8Bytes[i], m_utf8[i].data(), m_utf8Length[i]);
    }
}

QString DbfCodePage::decode(const char *data, int length) const
{
    if (m_utf8Text)
        return QString::fromUtf8(data, length);
    QString out(length, Qt::Uninitialized);
    QChar *dest = out.data();
    for (int i = 0; i < length; ++i)
        dest[i] = QChar(m_toUnicode[quint8(data[i])]);
    return out;
}

void DbfCodePage::decodeUtf8(const char *data, int length, std::string &out) const
{
    if (m_utf8Text) {
        // Malformed bytes come out as QString reads them, so that the text of a
        // cell is that of value().
        if (isValidUtf8(data, length))
            out.append(data, size_t(length));
        else
            out.append(QString::fromUtf8(data, length).toStdString());
        return;
    }
    // The length first, so that the string grows once, then the bytes in place.
    size_t bytes = 0;
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(data[i]);
        bytes += b < 0x80 ? 1 : m_utf8Length[b];
    }
    const size_t start = out.size();
    out.resize(start + bytes);
    char *w = out.data() + start;
    for (int i = 0; i < length; ++i) {
        const quint8 b = quint8(data[i]);
        if (b < 0x80) {
            *w++ = char(b);
        } else {
            const quint8 n = m_utf8Length[b];
            for (quint8 k = 0; k < n; ++k)
                w[k] = m_utf8Bytes[b][k];
            w += n;
        }
    }
}

bool DbfCodePage::encode(const QString &text, QByteArray &out) const
{
    out.clear();
    if (m_utf8Text) {
        out = text.toUtf8();
        return true;
    }
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 && m_toUnicode[c] == c) {
            out.append(char(c));
            continue;
        }
        int found = -1;
        for (int i = 128; i < 256; ++i) {
            if (m_toUnicode[i] == c && c != u'\uFFFD') {
                found = i;
                break;
            }
        }
        if (found < 0)
            return false;
        out.append(char(found));
    }
    return true;
}

// Known marks keep their code page. Mark 0xF0 is written by programs that store
// UTF-8: the text fields are read as UTF-8 when every value is valid UTF-8. Any
// other unknown mark is read as CP1251, with a warning for the protocol.
void DbfFile::chooseCodePage()
{
    m_warning.clear();
    if (DbfCodePage::isKnownMark(m_codePageMark))
        return;
    if (m_codePageMark == 0xF0) {
        bool valid = true;
        for (quint32 r = 0; valid && r < m_recordCount; ++r) {
            const char *rec = recordData(r);
            for (const DbfField &field : std::as_const(m_fields)) {
                if ((field.type == 'C' || field.type == 'V')
                    && !isValidUtf8(rec + field.offset, field.length)) {
                    valid = false;
                    break;
                }
            }
        }
        if (valid) {
            m_codePage = std::make_unique<DbfCodePage>(m_codePageMark, true);
            return;
        }
    }
    m_warning = QStringLiteral("Файл %1: неизвестная кодовая страница (байт 29 = 0x%2), "
                               "текст прочитан как CP1251")
                    .arg(QDir::toNativeSeparators(m_path))
                    .arg(m_codePageMark, 2, 16, QLatin1Char('0'));
}

}  // namespace platform
