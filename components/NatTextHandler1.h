#pragma once
#include <QObject>

#include <cstdint>
#include <string>

// Small text utilities carried by a form: field extraction, case-blind strip/count/prefix,
// well-known folders and colour packing. Texts are 8-bit byte strings.
class NatTextHandler : public QObject {
    Q_OBJECT
public:
    explicit NatTextHandler(QObject* owner = nullptr);

    // Plain stored values; the property-based operations read them.
    std::string stText;
    std::int32_t Point = 0;
    std::string Seperator;
    bool CutOffToNext = false;

    virtual std::string Extract();
    // Field `index` (from 0) of `text` split at `separator`. With `cutOffToNext` false the
    // field comes with everything after it; an index past the last separator gives the last
    // field; a negative index counts as 0.
    virtual std::string ExtractField(std::string text, std::int32_t index, std::string separator,
                                     bool cutOffToNext);
    virtual std::string Strip();
    virtual std::string StripText(std::string text, std::string substring);
    virtual std::int32_t Count();
    virtual std::int32_t CountText(std::string text, std::string substring);
    virtual bool StartsWith();
    virtual bool TextStartsWith(std::string text, std::string prefix);
    // A well-known folder by keyword (any case), always ending in a backslash.
    virtual std::string SpecialFolder(std::string keyword);
    virtual std::uint32_t MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
};
