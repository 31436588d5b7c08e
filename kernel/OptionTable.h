// The table of every simulator option: name, identifier, kind, default,
// limits and listing. It is the one source from which the registrations, the
// listings and the defaults of each circuit are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "kernel/OptionBlock.h"

// Turns one line per option into a compile-time row and checks during compilation that the rows
// fit OptionBlock. The OPTION_ macros take name, offset and storage type from a field, a helper
// per kind adds the hand-written identifier and the default, and withLimits or withLimitsOf
// returns a copy carrying limits. tableMatchesBlock then walks the finished array, so a mismatch
// stops the build. The array is constant, so readers need no setup call and no lock. A field that
// moves or changes type in OptionBlock needs its row changed with it.
enum class OptionKind : std::uint8_t { Flag, Integer, Real, Text };
// Gives the C++ type behind a value, while OptionKind says how the option is treated. Flag and
// Integer share Int32, so the kind cannot be worked out from the storage: noraw and maxOrd are
// both int32 fields, yet one is a Flag and the other an Integer.
enum class OptionStorage : std::uint8_t { Int32, Double, TextRef };
// A type of its own instead of a plain bool, so a row reads Listed or Unlisted and a bare true
// does not compile in that place. The underlying type is bool, which lets the value initialise a
// bool member inside braces without a narrowing error.
enum OptionListing : bool { Unlisted = false, Listed = true };
// Works like OptionListing but is a separate type: the two arguments stand side by side in
// flagOption and integerOption, and swapping them is a compile error.
enum OptionChangeReport : bool { ReportWhenChanged = false, SkipInChangedList = true };

// Maps the exact declared type of a field to its storage tag. The comparison allows no
// conversions, so a bool or float field is turned away instead of being filed under a similar
// type, and a const double would not pass as a double either.
template <class Field>
constexpr OptionStorage optionStorageOf() {
  if constexpr (std::is_same_v<Field, std::int32_t>)
    return OptionStorage::Int32;
  else if constexpr (std::is_same_v<Field, double>)
    return OptionStorage::Double;
  else {
    // The condition depends on Field, so it is tested only when this branch is instantiated; int32
    // and double fields never get here. An int64 field would end the compilation at this point
    // with the message shown.
    static_assert(std::is_same_v<Field, const char*>, "option values are int32, double or text");
    return OptionStorage::TextRef;
  }
}

// A plain aggregate that the four helpers below fill by position, so inserting or reordering
// members above lowerLimit means changing the braces in all four. The members from lowerLimit on
// have initialisers and are left out there. A row owns nothing: its text pointers refer to string
// literals, which last as long as the program.
struct OptionTableRow {
  // For rows made with OPTION_FIELD this is the spelling of the C++ field, so renaming such a
  // field renames the option as well. To keep the old option name after a rename, use
  // OPTION_SHARING with the name as a string.
  const char* name;
  std::size_t blockOffset;   // where the value lives in OptionBlock
  // Taken from the field itself, not from the kind, which is what makes the later comparison with
  // storageOfKind(kind) meaningful: realOption on an int32 field gives Int32 here against Double
  // there.
  OptionStorage storage;     // the type of that field
  // Not unique across rows: acct and timeStats both carry 10296, width and co both carry 10704.
  // Code that goes from an identifier to a row must expect more than one match. Gaps between
  // identifiers come from field sizes and alignment, for example 10432 for the int32 oldMosNoise
  // and 10440 for the double ft.
  int id;                    // 10000 + blockOffset
  OptionKind kind;
  // One of the three default members applies, chosen by the kind; the helpers leave the other two
  // at zero or null. Read the kind first, since a zero here may be a real default of 0 or just the
  // filler of a text row.
  double realDefault;        // real options
  std::int32_t intDefault;   // flag and integer options
  // Only the pointer is kept, so a text default has to be a literal or something else with static
  // lifetime. Null differs from a text that happens to be short: opInfoFile has no default at all,
  // while method has "trap".
  const char* textDefault;   // text options; null: no default
  // Unlisted rows remain full members of the table: they are counted in kSimulatorOptionCount and
  // pass the same layout check, as reltolMax does.
  bool listed;
  // Set on just the two rows that give a second name to another option's field, timeStats and co.
  // The field's own row keeps ReportWhenChanged; without the mark, one changed value would qualify
  // under both names.
  bool skipInChangedList;
  // Limits are doubles for integer options too; width's 40 and 10000 are held exactly. Both
  // members start at 0, so a row without withLimits has equal limits and counts as unlimited. For
  // the same reason a range of one single value cannot be expressed.
  double lowerLimit = 0.0;   // equal limits: no limits
  double upperLimit = 0.0;
  // When this is set, lowerLimit and upperLimit in the same row are still 0 and 0. Code reading
  // the table directly has to follow the name, or it will take co for an option without limits
  // although width allows 40 to 10000.
  const char* limitsFrom = nullptr; // registration copies the limits of this earlier option

  // Returns a changed copy because rows are constants; it is chained onto a helper's result inside
  // the array initialiser, as in integerOption(...).withLimits(8, 30) for numdgt. The default is
  // not compared with the range, and neither is the order of the two bounds.
  constexpr OptionTableRow withLimits(double lower, double upper) const {
    OptionTableRow row = *this;
    row.lowerLimit = lower;
    row.upperLimit = upper;
    return row;
  }
  // Stores the name only and resolves nothing. The named option has to stand earlier in the table,
  // because limits are copied during registration, which follows the table's order: width comes
  // before co, and pointTol before truncPointTol. A default may lie outside the borrowed range, as
  // truncPointTol starts at -1 while pointTol's limits are 0 and 1.
  constexpr OptionTableRow withLimitsOf(const char* other) const {
    OptionTableRow row = *this;
    row.limitsFrom = other;
    return row;
  }
};

// The first three parameters come from one OPTION_ macro, so a table line shows just the
// identifier, the default and the listing. The value is an int32 and not a bool, matching the
// field; tableMatchesBlock rejects anything but 0 and 1, so EVAabortonerror with its 1 passes and
// a 2 would stop the build.
constexpr OptionTableRow flagOption(const char* name, std::size_t offset, OptionStorage storage, int id,
                                    std::int32_t value, OptionListing listed,
                                    OptionChangeReport skip = ReportWhenChanged) {
  return {name, offset, storage, id, OptionKind::Flag, 0.0, value, nullptr, listed, skip};
}
// Differs from flagOption only in the kind it records, and with that in the values permitted: any
// int32 is accepted here, including the -1 of mpCoreNum. Choosing the wrong one of the two for a 0
// or 1 default goes undetected by the layout check, since both kinds expect Int32.
constexpr OptionTableRow integerOption(const char* name, std::size_t offset, OptionStorage storage, int id,
                                       std::int32_t value, OptionListing listed,
                                       OptionChangeReport skip = ReportWhenChanged) {
  return {name, offset, storage, id, OptionKind::Integer, 0.0, value, nullptr, listed, skip};
}
// The parameter is a double, so whole numbers in the table are converted on the way in: the 10
// given for itl4 becomes 10.0. There is no change-report parameter, so a second name for a real
// field would need one added here.
constexpr OptionTableRow realOption(const char* name, std::size_t offset, OptionStorage storage, int id,
                                    double value, OptionListing listed) {
  return {name, offset, storage, id, OptionKind::Real, value, 0, nullptr, listed, ReportWhenChanged};
}
// Passing nullptr records that the option has no default. As with realOption, the row is always
// marked ReportWhenChanged.
constexpr OptionTableRow textOption(const char* name, std::size_t offset, OptionStorage storage, int id,
                                    const char* value, OptionListing listed) {
  // The two numeric defaults are fillers and must keep their places, since the braces are matched
  // to the members by position alone.
  return {name, offset, storage, id, OptionKind::Text, 0.0, 0, value, listed, ReportWhenChanged};
}

// An option named after its field, and a second name for another option's value.
#define OPTION_FIELD(field) #field, offsetof(OptionBlock, field), optionStorageOf<decltype(OptionBlock::field)>()
// The name arrives as a string here, where OPTION_FIELD makes it from the field's spelling. Offset
// and storage type come from the compiler in both macros, so they cannot drift away from
// OptionBlock; the identifier after them is typed by hand and is what the layout check compares.
// Both macros are undefined after the table, so files including this header do not see them.
#define OPTION_SHARING(name, field) name, offsetof(OptionBlock, field), optionStorageOf<decltype(OptionBlock::field)>()

// In ascending order of identifier, the order in which the options register.
inline constexpr OptionTableRow kSimulatorOptions[] = {
    flagOption(OPTION_FIELD(noraw), 10000, 0, Listed),
    flagOption(OPTION_FIELD(oldlimit), 10004, 0, Listed),
    flagOption(OPTION_FIELD(noOpIter), 10008, 0, Listed),
    flagOption(OPTION_FIELD(tryToCompact), 10012, 0, Listed),
    integerOption(OPTION_FIELD(maxOrd), 10016, 2, Listed),
    integerOption(OPTION_FIELD(itl1), 10020, 100, Listed),
    integerOption(OPTION_FIELD(itl2), 10024, 50, Listed),
    integerOption(OPTION_FIELD(itl7), 10028, 40, Listed),
    realOption(OPTION_FIELD(gminmult), 10032, 10, Listed),
    realOption(OPTION_FIELD(minBreak), 10040, 0, Listed),
    realOption(OPTION_FIELD(reltol), 10048, 0.001, Listed),
    realOption(OPTION_FIELD(abstol), 10056, 1e-12, Listed),
    realOption(OPTION_FIELD(vntol), 10064, 1e-6, Listed),
    realOption(OPTION_FIELD(chgtol), 10072, 1e-14, Listed),
    realOption(OPTION_FIELD(fluxtol), 10080, 1e-11, Listed),
    realOption(OPTION_FIELD(pivtol), 10088, 1e-13, Listed),
    realOption(OPTION_FIELD(pivrel), 10096, 0.001, Listed),
    realOption(OPTION_FIELD(trtol), 10104, 7, Listed),
    realOption(OPTION_FIELD(itl4), 10112, 10, Listed),
    realOption(OPTION_FIELD(reltolMax), 10120, 0.01, Unlisted),
    realOption(OPTION_FIELD(abstolMax), 10128, 1e-6, Unlisted),
    realOption(OPTION_FIELD(vntolMax), 10136, 0.001, Unlisted),
    realOption(OPTION_FIELD(ptareltol), 10144, 0.001, Unlisted),
    realOption(OPTION_FIELD(ptaabstol), 10152, 0, Unlisted),
    realOption(OPTION_FIELD(ptavntol), 10160, 0, Unlisted),
    realOption(OPTION_FIELD(ptachgtol), 10168, 1e-14, Unlisted),
    realOption(OPTION_FIELD(ptafluxtol), 10176, 1e-11, Unlisted),
    realOption(OPTION_FIELD(ptapivtol), 10184, 1e-13, Unlisted),
    realOption(OPTION_FIELD(ptapivrel), 10192, 0.001, Unlisted),
    realOption(OPTION_FIELD(ptatrtol), 10200, 7, Unlisted),
    realOption(OPTION_FIELD(ptaitl4), 10208, 40, Unlisted),
    realOption(OPTION_FIELD(ptareltolMax), 10216, 0.01, Unlisted),
    realOption(OPTION_FIELD(ptaabstolMax), 10224, 1e-6, Unlisted),
    realOption(OPTION_FIELD(ptavntolMax), 10232, 0.001, Unlisted),
    realOption(OPTION_FIELD(fastRelTol), 10240, 0.001, Listed),
    realOption(OPTION_FIELD(fastPointTol), 10248, 1, Listed),
    realOption(OPTION_FIELD(fastBpLimit), 10256, 0.5, Unlisted),
    realOption(OPTION_FIELD(fastDeltaAcceptRatio), 10264, 0.5, Unlisted),
    realOption(OPTION_FIELD(reltolmin), 10272, 1, Unlisted),
    realOption(OPTION_FIELD(mosGmin), 10280, 0, Listed),
    realOption(OPTION_FIELD(oldMosGmin), 10288, 0, Listed),
    flagOption(OPTION_FIELD(acct), 10296, 0, Listed),
    flagOption(OPTION_SHARING("timeStats", acct), 10296, 0, Listed, SkipInChangedList),
    flagOption(OPTION_FIELD(devacct), 10300, 0, Listed),
    realOption(OPTION_FIELD(logicThreshHigh), 10304, 2.2, Listed),
    realOption(OPTION_FIELD(logicThreshLow), 10312, 2.1, Listed),
    realOption(OPTION_FIELD(logicHigh), 10320, 5, Listed),
    realOption(OPTION_FIELD(logicLow), 10328, 0, Listed),
    flagOption(OPTION_FIELD(opInfo), 10336, 0, Listed),
    flagOption(OPTION_FIELD(noOpInfo), 10340, 0, Listed),
    textOption(OPTION_FIELD(opInfoFile), 10344, nullptr, Listed),
    integerOption(OPTION_FIELD(gminStepIterLimit), 10352, 20, Listed),
    realOption(OPTION_FIELD(minGminMultiplier), 10360, 1.000001, Listed),
    flagOption(OPTION_FIELD(mc_match_rect), 10368, 0, Listed),
    flagOption(OPTION_FIELD(mc_absolute_rect), 10372, 0, Listed),
    textOption(OPTION_FIELD(sensFile), 10376, nullptr, Listed),
    flagOption(OPTION_FIELD(noSensFile), 10384, 0, Listed),
    realOption(OPTION_FIELD(itl3), 10392, 0, Unlisted),
    realOption(OPTION_FIELD(minTimeStep), 10400, 0, Listed),
    realOption(OPTION_FIELD(digMinTime), 10408, 1e-12, Listed),
    realOption(OPTION_FIELD(extendDelta), 10416, 0, Unlisted),
    realOption(OPTION_FIELD(tlMinBreak), 10424, 0, Listed),
    flagOption(OPTION_FIELD(oldMosNoise), 10432, 0, Listed),
    realOption(OPTION_FIELD(ft), 10440, 0.125, Unlisted),
    realOption(OPTION_FIELD(ptaNodeVal), 10448, 1e-10, Unlisted),
    realOption(OPTION_FIELD(ptaRampTime), 10456, 0.1, Unlisted),
    integerOption(OPTION_FIELD(ptaMaxIters), 10464, 20000, Listed),
    flagOption(OPTION_FIELD(ptaEnableLte), 10468, 0, Unlisted),
    textOption(OPTION_FIELD(ptaIntegMethod), 10472, "be", Unlisted),
    integerOption(OPTION_FIELD(ptaDCIters), 10480, 10, Listed),
    flagOption(OPTION_FIELD(ptaAcTra), 10484, 0, Unlisted),
    flagOption(OPTION_FIELD(ptaOutputVecs), 10488, 0, Listed),
    realOption(OPTION_FIELD(ptaMinBreak), 10496, 1e-9, Unlisted),
    realOption(OPTION_FIELD(ptaDelmin), 10504, 1e-15, Listed),
    integerOption(OPTION_FIELD(gminMaxIters), 10512, 1000, Listed),
    integerOption(OPTION_FIELD(sourceMaxIters), 10516, 10000, Listed),
    textOption(OPTION_FIELD(dcopSequence), 10520, "default", Listed),
    realOption(OPTION_FIELD(nodeSetRes), 10528, 1, Listed),
    realOption(OPTION_FIELD(icRes), 10536, 1, Listed),
    realOption(OPTION_FIELD(nodeLimit), 10544, 1e50, Listed),
    realOption(OPTION_FIELD(softNodeLimit), 10552, 0, Unlisted),
    flagOption(OPTION_FIELD(noConvReport), 10560, 0, Unlisted),
    flagOption(OPTION_FIELD(advConvReport), 10564, 0, Listed),
    flagOption(OPTION_FIELD(fullEventReport), 10568, 0, Listed),
    integerOption(OPTION_FIELD(convDiag), 10572, 0, Listed),
    flagOption(OPTION_FIELD(noEvents), 10576, 0, Unlisted),
    integerOption(OPTION_FIELD(ptaConfig), 10580, 0, Listed),
    flagOption(OPTION_FIELD(matchedSubcircuits), 10584, 0, Unlisted),
    flagOption(OPTION_FIELD(expand), 10588, 0, Listed),
    textOption(OPTION_FIELD(expandFile), 10592, nullptr, Listed),
    textOption(OPTION_FIELD(paramLog), 10600, "given", Listed),
    textOption(OPTION_FIELD(mcLogFile), 10608, "mclog.txt", Listed),
    textOption(OPTION_FIELD(mcLogHTMLFile), 10616, "mclog.html", Listed),
    textOption(OPTION_FIELD(mcLogCSSFile), 10624, "%SHAREPATH%/html/css/msw.css", Listed),
    flagOption(OPTION_FIELD(writeMcLogHtml), 10632, 0, Listed),
    textOption(OPTION_FIELD(mclogFormat), 10640, "XML", Listed),
    textOption(OPTION_FIELD(sensHTMLfile), 10648, "sensitivity.html", Listed),
    textOption(OPTION_FIELD(sensCSSFile), 10656, "%SHAREPATH%/html/css/msw.css", Listed),
    flagOption(OPTION_FIELD(writeSensHtml), 10664, 0, Listed),
    flagOption(OPTION_FIELD(openSensTable), 10668, 0, Listed),
    textOption(OPTION_FIELD(wcHTMLfile), 10672, "worstcase.html", Listed),
    textOption(OPTION_FIELD(wcCSSFile), 10680, "%SHAREPATH%/html/css/msw.css", Listed),
    flagOption(OPTION_FIELD(writeWcHtml), 10688, 0, Listed),
    flagOption(OPTION_FIELD(openWcReport), 10692, 0, Listed),
    flagOption(OPTION_FIELD(noMcLog), 10696, 0, Listed),
    flagOption(OPTION_FIELD(nomod), 10700, 0, Listed),
    integerOption(OPTION_FIELD(width), 10704, 80, Listed).withLimits(40, 10000),
    integerOption(OPTION_SHARING("co", width), 10704, 80, Unlisted, SkipInChangedList).withLimitsOf("width"),
    flagOption(OPTION_FIELD(noEcho), 10708, 0, Listed),
    integerOption(OPTION_FIELD(numdgt), 10712, 13, Listed).withLimits(8, 30),
    flagOption(OPTION_FIELD(list), 10716, 0, Unlisted),
    flagOption(OPTION_FIELD(nopage), 10720, 0, Unlisted),
    flagOption(OPTION_FIELD(node), 10724, 0, Unlisted),
    flagOption(OPTION_FIELD(opts), 10728, 0, Unlisted),
    realOption(OPTION_FIELD(tnom), 10736, 27, Listed),
    realOption(OPTION_FIELD(nomTemp), 10744, 300.15, Unlisted),
    realOption(OPTION_FIELD(itl5), 10752, 0, Unlisted),
    realOption(OPTION_FIELD(cptime), 10760, 0, Unlisted),
    realOption(OPTION_FIELD(limtim), 10768, 0, Unlisted),
    realOption(OPTION_FIELD(limpts), 10776, 0, Unlisted),
    realOption(OPTION_FIELD(lvlcod), 10784, 0, Unlisted),
    realOption(OPTION_FIELD(lvltim), 10792, 0, Unlisted),
    realOption(OPTION_FIELD(bpLimit), 10800, 0.1, Unlisted),
    realOption(OPTION_FIELD(deltaAcceptRatio), 10808, 0.7, Unlisted),
    flagOption(OPTION_FIELD(useACcapCond), 10816, 0, Unlisted),
    realOption(OPTION_FIELD(deltaIncFactor), 10824, 2, Unlisted),
    realOption(OPTION_FIELD(pointTol), 10832, 0.001, Listed).withLimits(0, 1),
    realOption(OPTION_FIELD(truncPointTol), 10840, -1, Unlisted).withLimitsOf("pointTol"),
    flagOption(OPTION_FIELD(noVolt), 10848, 0, Listed),
    flagOption(OPTION_FIELD(noCur), 10852, 0, Listed),
    flagOption(OPTION_FIELD(binDiag), 10856, 0, Listed),
    realOption(OPTION_FIELD(rshunt), 10864, 0, Listed),
    flagOption(OPTION_FIELD(rshunt_nosub), 10872, 0, Listed),
    flagOption(OPTION_FIELD(rshunt_internal), 10876, 0, Unlisted),
    flagOption(OPTION_FIELD(rshunt_existing), 10880, 0, Unlisted),
    flagOption(OPTION_FIELD(rshunt_compat), 10884, 0, Listed),
    flagOption(OPTION_FIELD(noopalter), 10888, 0, Listed),
    integerOption(OPTION_FIELD(maxopalter), 10892, 0, Listed),
    integerOption(OPTION_FIELD(maxevtiter), 10896, 0, Listed),
    textOption(OPTION_FIELD(method), 10904, "trap", Listed),
    realOption(OPTION_FIELD(temp), 10912, 27, Listed),
    realOption(OPTION_FIELD(seed), 10920, 0, Listed),
    flagOption(OPTION_FIELD(noReseed), 10928, 0, Unlisted),
    realOption(OPTION_FIELD(defl), 10936, 0.0001, Listed),
    realOption(OPTION_FIELD(defw), 10944, 0.0001, Listed),
    realOption(OPTION_FIELD(defad), 10952, 0, Listed),
    realOption(OPTION_FIELD(defas), 10960, 0, Listed),
    realOption(OPTION_FIELD(defnrd), 10968, 0, Listed),
    realOption(OPTION_FIELD(defnrs), 10976, 0, Listed),
    realOption(OPTION_FIELD(defpd), 10984, 0, Listed),
    realOption(OPTION_FIELD(defps), 10992, 0, Listed),
    integerOption(OPTION_FIELD(pivot), 11000, 0, Unlisted),
    realOption(OPTION_FIELD(gmindc), 11008, 1e-12, Unlisted),
    realOption(OPTION_FIELD(relq), 11016, 0.01, Unlisted),
    integerOption(OPTION_FIELD(dcap), 11024, 1, Unlisted),
    realOption(OPTION_FIELD(delmax), 11032, 0, Unlisted),
    flagOption(OPTION_FIELD(noMos9GateNoise), 11040, 0, Listed),
    flagOption(OPTION_FIELD(anyVersion), 11044, 0, Listed),
    flagOption(OPTION_FIELD(allaci), 11048, 0, Listed),
    realOption(OPTION_FIELD(ptaAcceptAt), 11056, 0, Listed),
    flagOption(OPTION_FIELD(noSineBreaks), 11064, 0, Unlisted),
    realOption(OPTION_FIELD(dv), 11072, 0, Unlisted),
    flagOption(OPTION_FIELD(advancedGmin), 11080, 0, Unlisted),
    flagOption(OPTION_FIELD(newGmin), 11084, 0, Listed),
    textOption(OPTION_FIELD(snapshotFile), 11088, "", Listed),
    realOption(OPTION_FIELD(maxVDeltaAbs), 11096, 0.5, Listed),
    realOption(OPTION_FIELD(maxVDeltaRel), 11104, 0, Listed),
    realOption(OPTION_FIELD(maxVDeltaFactor), 11112, 0.125, Unlisted).withLimits(0.01, 1),
    flagOption(OPTION_FIELD(softVDelta), 11120, 0, Unlisted),
    flagOption(OPTION_FIELD(nowarnings), 11124, 0, Listed),
    integerOption(OPTION_FIELD(optimise), 11128, 2, Listed),
    flagOption(OPTION_FIELD(optimiserReport), 11132, 0, Unlisted),
    integerOption(OPTION_FIELD(detailOptReportVar), 11136, -1, Unlisted),
    integerOption(OPTION_FIELD(rtnSeed), 11140, 0, Listed),
    flagOption(OPTION_FIELD(logParamExpressions), 11144, 0, Listed),
    textOption(OPTION_FIELD(wireTable), 11152, "", Listed),
    flagOption(OPTION_FIELD(forceTranOpGroup), 11160, 0, Listed),
    textOption(OPTION_FIELD(soaOutput), 11168, "List", Listed),
    textOption(OPTION_FIELD(soaMode), 11176, "Off", Listed),
    realOption(OPTION_FIELD(soaDerating), 11184, 1, Listed),
    flagOption(OPTION_FIELD(soaWriteDefs), 11192, 0, Listed),
    realOption(OPTION_FIELD(soaStart), 11200, -1e100, Listed),
    realOption(OPTION_FIELD(soaEnd), 11208, 1e100, Listed),
    realOption(OPTION_FIELD(resThresh), 11216, 1e-6, Listed),
    integerOption(OPTION_FIELD(simulateConvFail), 11224, 0, Unlisted),
    integerOption(OPTION_FIELD(simulateConvFailTPCount), 11228, 0, Unlisted),
    flagOption(OPTION_FIELD(useSpice3MosDiode), 11232, 0, Unlisted),
    integerOption(OPTION_FIELD(ingold), 11236, 0, Unlisted),
    flagOption(OPTION_FIELD(doInductorMNAPreorder), 11240, 0, Unlisted),
    flagOption(OPTION_FIELD(trackCircuitParam), 11244, 0, Unlisted),
    flagOption(OPTION_FIELD(reviseRegexp), 11248, 0, Unlisted),
    realOption(OPTION_FIELD(EVAwidth), 11256, 1, Unlisted),
    realOption(OPTION_FIELD(EVAtol), 11264, 0.2, Unlisted),
    realOption(OPTION_FIELD(EVAthreshold), 11272, 0.001, Unlisted),
    realOption(OPTION_FIELD(EVAepsilon), 11280, 0.001, Unlisted),
    integerOption(OPTION_FIELD(EVAmaxreportedsens), 11288, -1, Unlisted),
    flagOption(OPTION_FIELD(EVAabortonerror), 11292, 1, Unlisted),
    flagOption(OPTION_FIELD(EVAabortondivergence), 11296, 0, Unlisted),
    flagOption(OPTION_FIELD(DisableSubcktMultiplier), 11300, 0, Listed),
    textOption(OPTION_FIELD(VerilogSimulator), 11304, "", Listed),
    flagOption(OPTION_FIELD(VerilogManualLaunch), 11312, 0, Unlisted),
    textOption(OPTION_FIELD(VerilogRootFile), 11320, "vqz_root.v", Listed),
    textOption(OPTION_FIELD(VerilogRootModule), 11328, "vqz_root", Listed),
    textOption(OPTION_FIELD(VerilogPortPrefix), 11336, "VQZ$_", Listed),
    realOption(OPTION_FIELD(VerilogResolution), 11344, 1e-15, Listed),
    flagOption(OPTION_FIELD(VerilogDisableModuleCache), 11352, 0, Listed),
    flagOption(OPTION_FIELD(VerilogUseConsole), 11356, 0, Listed),
    flagOption(OPTION_FIELD(VerilogDisableInternalVectors), 11360, 0, Listed),
    flagOption(OPTION_FIELD(VerilogSkipRootFileBuild), 11364, 0, Unlisted),
    integerOption(OPTION_FIELD(VerilogNumOpAlternations), 11368, 0, Listed),
    textOption(OPTION_FIELD(VerilogDCStrategy), 11376, "classic", Unlisted),
    realOption(OPTION_FIELD(WriteDataBufferDepth), 11384, 2, Unlisted),
    textOption(OPTION_FIELD(NoStopOnUnknownParam), 11392, "", Listed),
    flagOption(OPTION_FIELD(zeroSqrtZeroDeriv), 11400, 0, Unlisted),
    integerOption(OPTION_FIELD(rtnMode), 11404, 1, Unlisted),
    textOption(OPTION_FIELD(veskTermVecnameTemplate), 11408, "%busname%#%wirenum%", Unlisted),
    flagOption(OPTION_FIELD(mcHspice), 11416, 0, Listed),
    flagOption(OPTION_FIELD(disableTernaryConditional), 11420, 0, Unlisted),
    flagOption(OPTION_FIELD(disableUnquotedParamExpr), 11424, 0, Unlisted),
    flagOption(OPTION_FIELD(legacyExpressionParser), 11428, 0, Unlisted),
    flagOption(OPTION_FIELD(overrideMCbug704), 11432, 0, Unlisted),
    textOption(OPTION_FIELD(writeMatrixFile), 11440, "", Unlisted),
    textOption(OPTION_FIELD(writeMatrixNode), 11448, "", Unlisted),
    integerOption(OPTION_FIELD(writeMatrixAfterIter), 11456, -1, Unlisted),
    flagOption(OPTION_FIELD(debugShowFastEventTimings), 11460, 0, Unlisted),
    flagOption(OPTION_FIELD(soaParamPrecedence), 11464, 0, Unlisted),
    integerOption(OPTION_FIELD(mpNumThreads), 11468, 0, Listed),
    integerOption(OPTION_FIELD(mpCoreNum), 11472, -1, Unlisted),
    flagOption(OPTION_FIELD(mpRemapNodes), 11476, 0, Unlisted),
    realOption(OPTION_FIELD(KeepQuotaFactor), 11480, 1, Listed).withLimits(0, 1),
    flagOption(OPTION_FIELD(KeepNov), 11488, 0, Listed),
    flagOption(OPTION_FIELD(KeepNoi), 11492, 0, Listed),
    flagOption(OPTION_FIELD(KeepNod), 11496, 0, Listed),
    flagOption(OPTION_FIELD(KeepAllAci), 11500, 0, Listed),
    flagOption(OPTION_FIELD(KeepInternal), 11504, 0, Listed),
    flagOption(OPTION_FIELD(KeepTop), 11508, 0, Listed),
    flagOption(OPTION_FIELD(KeepNone), 11512, 0, Listed),
    flagOption(OPTION_FIELD(KeepAll), 11516, 0, Listed),
    realOption(OPTION_FIELD(KeepSubcktDepth), 11520, -1, Listed),
    textOption(OPTION_FIELD(spSolver), 11528, "default", Listed),
    integerOption(OPTION_FIELD(spScale), 11536, 2, Unlisted),
    integerOption(OPTION_FIELD(spBtf), 11540, 1, Unlisted),
    integerOption(OPTION_FIELD(spMnaPreorder), 11544, 2, Unlisted),
    integerOption(OPTION_FIELD(spUseDcMatrix), 11548, 0, Unlisted),
    realOption(OPTION_FIELD(spMinRGrowth), 11552, 1e-11, Unlisted),
    integerOption(OPTION_FIELD(spTestGrowthInterval), 11560, 10, Unlisted),
    integerOption(OPTION_FIELD(spTestGrowthIntervalDc), 11564, 0, Unlisted),
    textOption(OPTION_FIELD(spOrdering), 11568, "amd", Unlisted),
    integerOption(OPTION_FIELD(tableIterationAlg), 11576, 0, Unlisted),
    flagOption(OPTION_FIELD(enableIncrementalIteration), 11580, 0, Unlisted),
    integerOption(OPTION_FIELD(conv), 11584, 0, Listed),
    flagOption(OPTION_FIELD(rhsPred), 11588, 0, Unlisted),
    flagOption(OPTION_FIELD(noPred), 11592, 0, Unlisted),
    flagOption(OPTION_FIELD(mcUseLinearDistribution), 11596, 0, Listed),
    realOption(OPTION_FIELD(cmin), 11600, 0, Unlisted),
    realOption(OPTION_FIELD(extsimMinBreak), 11608, 0, Unlisted),
    integerOption(OPTION_FIELD(initCondMode), 11616, 0, Listed),
    flagOption(OPTION_FIELD(sensUseExpFormat), 11620, 0, Listed),
    realOption(OPTION_FIELD(minLteTime), 11624, 0, Listed),
    flagOption(OPTION_FIELD(reportLteLimit), 11632, 0, Unlisted),
    realOption(OPTION_FIELD(cshunt), 11640, 0, Listed),
    flagOption(OPTION_FIELD(cshuntsub), 11648, 0, Listed),
    integerOption(OPTION_FIELD(qpsIterCount), 11652, 5, Unlisted),
    realOption(OPTION_FIELD(invOmegaMin), 11656, 1e-12, Listed),
    realOption(OPTION_FIELD(convergenceScatter), 11664, 0.1, Unlisted),
    flagOption(OPTION_FIELD(qpTestMode), 11672, 0, Unlisted),
    flagOption(OPTION_FIELD(outputConvInfo), 11676, 0, Unlisted),
    flagOption(OPTION_FIELD(DisableTolModelWarning), 11680, 0, Unlisted),
    flagOption(OPTION_FIELD(EnableToleranceModels), 11684, 0, Unlisted),
    flagOption(OPTION_FIELD(pspiceCompat), 11688, 0, Unlisted),
    realOption(OPTION_FIELD(InductorLossTc), 11696, 0, Listed),
    textOption(OPTION_FIELD(sortedMatrixFile), 11704, "", Unlisted),
    integerOption(OPTION_FIELD(numSortedMatrixTerms), 11712, 0, Unlisted),
    flagOption(OPTION_FIELD(dataInMemory), 11716, 0, Unlisted),
    integerOption(OPTION_FIELD(allowDivZero), 11720, 0, Listed),
    integerOption(OPTION_FIELD(inhibitAttoISource), 11724, 0, Listed),
    realOption(OPTION_FIELD(minDiscontinuousLteTime), 11728, 1e-15, Unlisted),
    realOption(OPTION_FIELD(maxIfSlewRate), 11736, 1e14, Unlisted),
    realOption(OPTION_FIELD(discontinuousIfSlewRate), 11744, 0, Listed),
    realOption(OPTION_FIELD(discontinuousIfSlewRate_I), 11752, 0, Listed),
    realOption(OPTION_FIELD(discontinuousIfSlewRate_V), 11760, 0, Listed),
    integerOption(OPTION_FIELD(capLongPrec), 11768, 1, Unlisted),
    flagOption(OPTION_FIELD(disableCreeFix), 11772, 0, Unlisted),
    integerOption(OPTION_FIELD(pspiceCompatibility), 11776, -1, Listed),
    integerOption(OPTION_FIELD(hspiceCompatibility), 11780, -1, Listed),
    integerOption(OPTION_FIELD(hspiceModels), 11784, -1, Listed),
    integerOption(OPTION_FIELD(spiceMosChargeModel), 11788, -1, Listed),
    flagOption(OPTION_FIELD(disableTopologyRecord), 11792, 0, Listed),
    realOption(OPTION_FIELD(arbSourceLimit), 11800, 0, Unlisted),
    flagOption(OPTION_FIELD(rtnReseed), 11808, 0, Listed),
    flagOption(OPTION_FIELD(allow_old_ud), 11812, 0, Listed),
    realOption(OPTION_FIELD(tarvix_vntol), 11816, 0, Unlisted),
    realOption(OPTION_FIELD(tarvix_ttol), 11824, 1e-12, Unlisted),
    realOption(OPTION_FIELD(tarvix_risefall), 11832, 1e-11, Unlisted),
    flagOption(OPTION_FIELD(noSkipPoints), 11840, 0, Listed),
    integerOption(OPTION_FIELD(BJTgminMode), 11844, 0, Listed),
    flagOption(OPTION_FIELD(relopThreshDetect), 11848, 0, Listed),
    realOption(OPTION_FIELD(relopThreshTimeTol), 11856, 1e-8, Listed),
    flagOption(OPTION_FIELD(pspiceGmin), 11864, 0, Listed),
    integerOption(OPTION_FIELD(starstarMode), 11868, 0, Unlisted),
};

#undef OPTION_FIELD
#undef OPTION_SHARING

// Counts rows, not distinct fields: acct and width each contribute two.
inline constexpr std::size_t kSimulatorOptionCount = std::size(kSimulatorOptions);

namespace option_table_checks {

// States which field type each kind requires, independently of optionStorageOf, so that the two
// answers can be compared. A new kind needs a case here; without one it would fall through to
// TextRef.
constexpr OptionStorage storageOfKind(OptionKind kind) {
  switch (kind) {
  case OptionKind::Flag:
  case OptionKind::Integer:
    return OptionStorage::Int32;
  case OptionKind::Real:
    return OptionStorage::Double;
  // Leaves the switch for the return below, so there is a return on every path. The missing
  // default label lets compilers that check enum switches warn about a kind without a case.
  case OptionKind::Text:
    break;
  }
  return OptionStorage::TextRef;
}

// Every identifier is 10000 plus its field's offset, the field has the kind's
// type, flags default to 0 or 1, and identifiers ascend.
constexpr bool tableMatchesBlock() {
  // Zero is below the first identifier, 10000, so the first row passes the order test without
  // special treatment.
  int previous = 0;
  for (const OptionTableRow& row : kSimulatorOptions) {
    // For minBreak the offset is 40, so 10000 + 40 must equal the 10040 written in the row, and
    // its Double must match what Real requires. The cast keeps the sum a signed int like the
    // identifier. A field inserted in OptionBlock usually shifts the fields behind it and makes
    // their rows fail, but an int32 placed right after oldMosNoise would take 10436, in the
    // padding before ft, and shift nothing.
    if (row.id != kOptionBlockIdBase + static_cast<int>(row.blockOffset) || row.storage != storageOfKind(row.kind))
      return false;
    // Integer rows are exempt, which is why the kind is tested first: optimise may default to 2.
    if (row.kind == OptionKind::Flag && row.intDefault != 0 && row.intDefault != 1)
      return false;
    // Equal identifiers are let through on purpose, since rows sharing a field repeat one:
    // timeStats follows acct with the same 10296. Only a step backwards fails, which keeps the
    // registration order equal to the field order.
    if (row.id < previous)
      return false;
    previous = row.id;
  }
  // Reaching this point covers identifiers, field types, flag defaults and order. Names, limits
  // and limitsFrom are not examined, so a changed option name has to be followed by hand into any
  // withLimitsOf that mentions it.
  return true;
}

} // namespace option_table_checks

// Pins the number of rows, so an accidentally dropped or doubled line is noticed even where the
// other checks would still hold. Adding or removing an option means changing this number too.
static_assert(kSimulatorOptionCount == 300);
// The message does not say which row failed; after a change to OptionBlock, start with the first
// row behind the changed field. The identifiers fit 8-byte pointers: opInfoFile takes 10344 to
// 10351 and gminStepIterLimit follows at 10352.
static_assert(option_table_checks::tableMatchesBlock(), "option table and OptionBlock layout disagree");
