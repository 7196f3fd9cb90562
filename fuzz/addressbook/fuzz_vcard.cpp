// Feeds arbitrary bytes to the vCard reader and reads every property of what it returns.
#include "platform/addressbook/VCardReader.h"

#include <cstddef>
#include <cstdint>

// Each call decodes one input as a whole vCard file; the name passed with it is only a label for
// the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const VCardReader::Result result = VCardReader::read(bytes, QStringLiteral("fuzz.vcf"));
    // Every length read is added up so that each accessor has to run; lengths are never negative,
    // so the closing test only uses the sum.
    qsizetype total = 0;
    for (const ABPerson& person : result.persons) {
        for (const QString& property :
             {kABFirstNameProperty, kABMiddleNameProperty, kABLastNameProperty,
              kABOrganizationProperty, kABNicknameProperty, kABPersonFlags})
            total += person.valueForProperty(property).toString().size();
        // For each phone entry up to count(), the identifier, the label and the value are all
        // read.
        const auto phones = person.valueForProperty(kABPhoneProperty).value<ABMultiValue>();
        for (int i = 0; i < phones.count(); ++i)
            total += phones.identifierAtIndex(i).size() + phones.labelAtIndex(i).size() +
                     phones.valueAtIndex(i).size();
        // The groups the reader gave the person are read by their names as well.
        for (const ABGroup& group : person.parentGroups())
            total += group.valueForProperty(kABGroupNameProperty).toString().size();
        total += person.imageData().size() + person.uniqueId().size();
    }
    return total < 0 ? 1 : 0;
}
