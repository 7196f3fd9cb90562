/*
 * Keeps one record's attribute values packed in a single malloc'd block. The block holds an
 * eight-byte slot per attribute, then the wide UTF-16 texts, then the narrow ASCII texts and the
 * data bytes. assign(const Field*) is the only code that builds a block: it first brings each
 * field to its attribute's form and sums the sizes, then allocates and copies. assign(const
 * QVariant*) and set() turn QVariants into fields and pass through it. at(), text(), bytes() and
 * compare() decode slots in place, and m_present has one bit per attribute saying which slots hold
 * a value.
 */
#include "core/store/VLRecordValues.h"

#include <QString>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool isText(VLAttributeType type)
{
    return type == VLAttributeType::String;
}

bool isData(VLAttributeType type)
{
    return type == VLAttributeType::Binary;
}

// A slot of a text or data value: its offset in the block, its length (characters or bytes),
// and for a text whether it is kept narrow, one byte per character (all ASCII), which halves
// the memory of typical values (numbers, file names, ids).
constexpr quint32 kNarrow = quint32(1) << 31;

// Packs the offset into the upper 32 bits and the length into the lower 31, with bit 31 as the
// narrow flag; for example, offset 24, length 5, narrow gives 0x0000001880000005. Lengths must
// stay below 2^31 and offsets below 2^32.
qint64 place(qsizetype offset, qsizetype length, bool narrow = false)
{
    return qint64((quint64(quint32(offset)) << 32) | quint32(length) | (narrow ? kNarrow : 0));
}

qsizetype offsetOf(qint64 slot)
{
    return qsizetype(quint64(slot) >> 32);
}

qsizetype lengthOf(qint64 slot)
{
    // Masks off the narrow flag, so a narrow length reads back as the plain character count.
    return qsizetype(quint32(quint64(slot)) & ~kNarrow);
}

bool isNarrow(qint64 slot)
{
    return (quint32(quint64(slot)) & kNarrow) != 0;
}

} // namespace

// m_block is null until the first assign, and free(nullptr) does nothing.
VLRecordValues::~VLRecordValues()
{
    std::free(m_block);
}

// Slot i lies at byte i * 8 of the block. Reading it through memcpy avoids casting the char block
// to qint64.
qint64 VLRecordValues::slot(int index) const
{
    qint64 value;
    std::memcpy(&value, m_block + index * sizeof(qint64), sizeof value);
    return value;
}

// Both views point into m_block, so they last only until the next assign or set replaces the
// block.
QAnyStringView VLRecordValues::text(int index) const
{
    const qint64 s = slot(index);
    if (isNarrow(s))
        return QLatin1String(m_block + offsetOf(s), lengthOf(s));
    return QStringView(reinterpret_cast<const char16_t*>(m_block + offsetOf(s)), lengthOf(s));
}

QByteArrayView VLRecordValues::bytes(int index) const
{
    const qint64 s = slot(index);
    return QByteArrayView(m_block + offsetOf(s), lengthOf(s));
}

// Number-typed attributes come back as the raw qint64 slot, whatever their declared kind, for
// example a bool stored as 1.
QVariant VLRecordValues::at(int index) const
{
    if (!isPresent(index))
        return QVariant();
    const VLAttributeType type = m_entity->attributes.at(index).type;
    if (isText(type)) {
        // An empty text is present, so never a null QString.
        const QAnyStringView view = text(index);
        return QVariant(view.isEmpty() ? QString(QLatin1String("")) : view.toString());
    }
    // An empty data value likewise becomes a non-null empty QByteArray rather than a default one.
    if (isData(type)) {
        const QByteArrayView view = bytes(index);
        return QVariant(view.isEmpty() ? QByteArray("") : view.toByteArray());
    }
    return QVariant(slot(index));
}

// Rebuilds the whole block: every other value is read back through at() and all of them are packed
// again, so one change costs as much as a full assign. Up to 16 attributes fit without a heap
// allocation for the temporary array.
void VLRecordValues::set(int index, const QVariant& stored)
{
    QVarLengthArray<QVariant, 16> values(size());
    for (int i = 0; i < size(); ++i)
        values[i] = i == index ? stored : at(i);
    assign(values.constData());
}

// Fields only point at their characters or bytes, so texts and datas must keep each converted
// QString or QByteArray alive until assign(fields) has copied it into the block. An invalid
// QVariant leaves its Field at the default Absent kind.
void VLRecordValues::assign(const QVariant* stored)
{
    const int count = size();
    QVarLengthArray<Field, 16> fields(count);
    // Copies that keep converted values alive while they are packed.
    QVarLengthArray<QString, 16> texts(count);
    QVarLengthArray<QByteArray, 16> datas(count);
    for (int i = 0; i < count; ++i) {
        Field& field = fields[i];
        if (!stored[i].isValid())
            continue;
        const VLAttributeType type = m_entity->attributes.at(i).type;
        if (isText(type)) {
            texts[i] = stored[i].toString();
            field = {Field::Kind::Utf16, 0, texts[i].constData(), texts[i].size()};
        } else if (isData(type)) {
            datas[i] = stored[i].toByteArray();
            field = {Field::Kind::Bytes, 0, datas[i].constData(), datas[i].size()};
        } else {
            // Any other type is stored as an integer through toLongLong, so true becomes 1.
            field = {Field::Kind::Number, stored[i].toLongLong(), nullptr, 0};
        }
    }
    assign(fields.constData());
}

namespace {

bool isAscii(const char* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const QChar* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i].unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void VLRecordValues::assign(const Field* fields)
{
    using Kind = Field::Kind;
    const int count = size();
    // The limit follows from m_present, which has one bit per attribute in a quint64.
    Q_ASSERT(count <= kMaxAttributes);

    // Each field in the form its attribute keeps: a number, bytes, or a text that is either
    // wide (UTF-16) or narrow (ASCII, given as UTF-8 or as UTF-16). Conversions that need a copy
    // keep it in `converted`; the fields point at the copies' heap data, which stays in place
    // when the array grows.
    struct Packed
    {
        Field field;
        bool narrow = false;
    };
    QVarLengthArray<Packed, 16> normal(count);
    QVarLengthArray<QVariant, 4> converted;
    const auto keep = [&](QVariant value) -> const QVariant& {
        converted.append(std::move(value));
        return converted.last();
    };
    const auto asVariant = [](const Field& field) {
        switch (field.kind) {
        case Kind::Number:
            return QVariant(field.number);
        case Kind::Utf16:
            return QVariant(QString(static_cast<const QChar*>(field.data), field.size));
        case Kind::Utf8:
            return QVariant(QString::fromUtf8(static_cast<const char*>(field.data), field.size));
        case Kind::Bytes:
            return QVariant(QByteArray(static_cast<const char*>(field.data), field.size));
        case Kind::Absent:
            break;
        }
        return QVariant();
    };

    qsizetype wideBytes = 0;
    qsizetype narrowBytes = 0;
    quint64 present = 0;
    for (int i = 0; i < count; ++i) {
        const Field& field = fields[i];
        Packed& out = normal[i];
        if (field.kind == Kind::Absent)
            continue;
        // Every non-absent field sets its bit, an empty text included, so an empty text stays
        // distinct from an absent one.
        present |= quint64(1) << i;
        const VLAttributeType type = m_entity->attributes.at(i).type;
        if (isText(type)) {
            // ASCII UTF-8 is used as it is, one byte per character, with no copy. Non-ASCII UTF-8
            // and numbers are first converted to a QString that is kept alive. A number 42 for a
            // text attribute becomes "42", which is ASCII and therefore narrow, 2 bytes.
            if (field.kind == Kind::Utf8 &&
                isAscii(static_cast<const char*>(field.data), field.size)) {
                out = {field, true};
            } else {
                Field wide = field;
                if (field.kind != Kind::Utf16) {
                    const QVariant& text = keep(asVariant(field).toString());
                    const QString* string = static_cast<const QString*>(text.constData());
                    wide = {Kind::Utf16, 0, string->constData(), string->size()};
                }
                // A UTF-16 text that is all ASCII is narrowed as well, halving its size in the
                // block.
                out = {wide, isAscii(static_cast<const QChar*>(wide.data), wide.size)};
            }
            // Narrow texts count one byte per character and wide texts two, so a wide text of 4
            // characters adds 8 to wideBytes.
            if (out.narrow)
                narrowBytes += out.field.size;
            else
                wideBytes += out.field.size * qsizetype(sizeof(char16_t));
        } else if (isData(type)) {
            // UTF-8 text given for a data attribute is taken as its bytes directly. A number or
            // UTF-16 text goes through QVariant::toByteArray, which gives a number's decimal text
            // or a text's UTF-8.
            if (field.kind == Kind::Bytes || field.kind == Kind::Utf8) {
                out.field = {Kind::Bytes, 0, field.data, field.size};
            } else {
                const QVariant& data = keep(asVariant(field).toByteArray());
                const QByteArray* bytes = static_cast<const QByteArray*>(data.constData());
                out.field = {Kind::Bytes, 0, bytes->constData(), bytes->size()};
            }
            narrowBytes += out.field.size;
        } else {
            // For number attributes, texts convert through toLongLong: "17" gives 17, and text
            // that is not a number gives 0.
            out.field = {Kind::Number,
                         field.kind == Kind::Number ? field.number : asVariant(field).toLongLong(),
                         nullptr, 0};
        }
    }

    // For example, with 3 attributes, one 4-character wide text and 5 narrow bytes, the total is
    // 24 + 8 + 5 = 37 bytes; the wide text starts at 24 and the narrow bytes at 32.
    const qsizetype slots = count * qsizetype(sizeof(qint64));
    const qsizetype total = slots + wideBytes + narrowBytes;
    char* block = total > 0 ? static_cast<char*>(std::malloc(total)) : nullptr;
    Q_CHECK_PTR(block);
    // Wide texts first, so that each starts at an even offset; narrow texts and data after them.
    qsizetype wideOffset = slots;
    qsizetype narrowOffset = slots + wideBytes;
    for (int i = 0; i < count; ++i) {
        const Field& field = normal[i].field;
        qint64 value = 0;
        if (field.kind == Kind::Number) {
            value = field.number;
        } else if (field.kind == Kind::Bytes || (field.kind == Kind::Utf8 && normal[i].narrow)) {
            if (field.size > 0)
                std::memcpy(block + narrowOffset, field.data, field.size);
            value = place(narrowOffset, field.size, field.kind != Kind::Bytes);
            narrowOffset += field.size;
        } else if (field.kind == Kind::Utf16 && normal[i].narrow) {
            const auto* from = static_cast<const char16_t*>(field.data);
            for (qsizetype c = 0; c < field.size; ++c)
                block[narrowOffset + c] = char(from[c]);
            value = place(narrowOffset, field.size, true);
            narrowOffset += field.size;
        } else if (field.kind == Kind::Utf16) {
            if (field.size > 0)
                std::memcpy(block + wideOffset, field.data, field.size * sizeof(char16_t));
            value = place(wideOffset, field.size);
            wideOffset += field.size * qsizetype(sizeof(char16_t));
        }
        // An absent field leaves 0 in its slot, and at() checks the presence bit first, so that 0
        // is never read as a value.
        std::memcpy(block + i * sizeof(qint64), &value, sizeof value);
    }
    // The old block is freed only after the new one is filled, and m_block and m_present are
    // replaced together at the end.
    std::free(m_block);
    m_block = block;
    m_present = present;
}

// An absent value sorts before a present one: absent against present gives 0 − 1 = −1, and two
// absent values give 0. Texts compare through QAnyStringView, which handles a narrow Latin-1 view
// against a wide UTF-16 view. Data compares byte by byte as unsigned, with the shorter first on a
// common prefix, so "ab" < "abc". Numbers compare as signed qint64.
int VLRecordValues::compare(const VLRecordValues& a, const VLRecordValues& b, int index)
{
    const bool x = a.isPresent(index);
    const bool y = b.isPresent(index);
    if (!x || !y)
        return int(x) - int(y);
    const VLAttributeType type = a.m_entity->attributes.at(index).type;
    if (isText(type))
        return QAnyStringView::compare(a.text(index), b.text(index));
    if (isData(type)) {
        const QByteArrayView p = a.bytes(index);
        const QByteArrayView q = b.bytes(index);
        const int order = std::memcmp(p.data(), q.data(), size_t(std::min(p.size(), q.size())));
        if (order != 0)
            return order < 0 ? -1 : 1;
        return p.size() < q.size() ? -1 : (p.size() > q.size() ? 1 : 0);
    }
    const qint64 m = a.slot(index);
    const qint64 n = b.slot(index);
    return m < n ? -1 : (m > n ? 1 : 0);
}
