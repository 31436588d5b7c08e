// Device configuration lines applied to a model map table.
#include "devicetypes/DeviceConfigLine.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "devicetypes/DeviceLetterTable.h"
#include "devicetypes/LetterCompatibility.h"
#include "devicetypes/ModelMapLookup.h"
#include "kernel/device/DeviceDatabaseInterface.h"
#include "platform/support/MessageHandler.h"
#include "platform/support/Tokenizer.h"

namespace {

// Turns one configuration line into a change of the model map. applyDeviceConfigLine parses the
// line into a DeviceMapRequest, then either moves all entries of one device to another or hands
// the request to remapModelType and turns its result code into text. remapModelType may fill in or
// force the request's letter, and the text for an added entry is built from that final letter.
// Both ways of changing the table take its mutex themselves, after the line has been parsed.
bool isCodeModel(DeviceDatabaseInterface* devices, int index) {
  const SPICEdev* device = devices->deviceOrNull(index);
  return device && device->numConn > 0;
}

} // namespace

// Makes two passes over the entries under one lock: the first settles the letter against the type
// name's first entry, the second looks for an entry to replace. Only when none fits is a new one
// added. Each failure returns before the table is changed, though the request's letter may already
// be altered by then.
int remapModelType(ModelMapTable& table, DeviceDatabaseInterface* devices, DeviceMapRequest& request) {
  const int index = devices ? devices->findDevice(request.deviceName.c_str()) : -1;
  if (index < 0)
    return remapUnknownDevice;
  // A code model overrides whatever letter was asked for, so 'Q' becomes 'a'. Asking for 'a' with
  // any other device is refused.
  if (isCodeModel(devices, index))
    request.letter = letterOfLineKind(defaultCodeModelKind);
  else if (request.letter != -1 && lineKindFromLetter(request.letter) == defaultCodeModelKind)
    return remapLetterIncompatible;

  std::lock_guard lock(table.mutex);
  bool inUse = false;
  for (const ModelMapEntry& e : table.entries) {
    if (!e.typeName.equalsNoCase(request.typeName.view()))
      continue;
    // A given letter must be of the entry's kind, and an entry open to any letter conflicts with
    // every given one. Without a given letter the request inherits the entry's: a name bound to
    // lkDeviceQ turns -1 into 'q'.
    if (request.letter != -1 && (lineKindFromLetter(request.letter) != e.lineKind || e.acceptsAnyLetter))
      return remapLetterInUse;
    if (!e.acceptsAnyLetter)
      request.letter = letterOfLineKind(e.lineKind);
    inUse = true;
    break;
  }
  for (ModelMapEntry& e : table.entries) {
    // The level must match too, and entries that are not the default version are left alone.
    if (e.isNotDefaultVersion || !e.typeName.equalsNoCase(request.typeName.view()) || e.level != request.level)
      continue;
    // The model check is waived for an existing entry, so only its kind's terminal range can
    // refuse the new device.
    if (!e.acceptsAnyLetter && !isLetterCompatible(devices, e.lineKind, index, true))
      return inUse ? remapTerminalsInUse : remapLetterIncompatible;
    e.internalName = request.deviceName;
    table.noteChange();
    return remapReplaced;
  }
  // Without a letter the kind is lkNonLetter. The compatibility test is then skipped, since
  // isLetterCompatible refuses a kind that has no row.
  const int kind = lineKindFromLetter(request.letter);
  if (request.letter != -1 && !isLetterCompatible(devices, kind, index, false))
    return inUse ? remapTerminalsInUse : remapLetterUnsuitable;
  table.entries.emplace_back(request.typeName, request.deviceName, request.level, kind, false);
  table.noteChange();
  return remapAdded;
}

namespace {

struct ConfigFields {
  DeviceMapRequest request;
  YString copyFrom;
  bool levelGiven = false;
};

// Keys are matched without regard to case, and unknown ones are ignored. For example
// "modelName=abc,level=8,device=xyz,letter=M,report=on" gives type name abc, level 8, device xyz,
// letter 'M' and sets the caller's report flag, which stays as it was when the key is absent.
ConfigFields readFields(const YString& line, bool& report) {
  ConfigFields fields;
  // No letter is -1 and not 0, because lineKindFromLetter reads 0 as the code-model kind.
  fields.request.letter = -1;
  for (const YString& field : sp_SplitTokens(line.c_str(), ",")) {
    const char* p = field.c_str();
    const YString key = sp_GetToken(p, "=");
    const YString value = sp_GetToken(p, "=");
    if (key.equalsNoCase("modelName"))
      fields.request.typeName = value;
    else if (key.equalsNoCase("level")) {
      // atoi gives 0 for text that is not a number, so the level alone cannot show whether the key
      // was there; levelGiven records that.
      fields.request.level = std::atoi(value.c_str());
      fields.levelGiven = true;
    } else if (key.equalsNoCase("device"))
      fields.request.deviceName = value;
    else if (key.equalsNoCase("letter"))
      fields.request.letter = value.isEmpty() ? -1 : static_cast<signed char>(value[0]);
    else if (key.equalsNoCase("report"))
      report = value.equalsNoCase("on");
    else if (key.equalsNoCase("copy"))
      fields.copyFrom = value;
  }
  return fields;
}

std::string format(const char* text, const PrintfArg& a = {}, const PrintfArg& b = {}, const PrintfArg& c = {}) {
  return PrintfBuf::printf(text, {a, b, c});
}

} // namespace

// The copy form is tried first: a line with both "device" and "copy" never reaches remapModelType,
// even if it also names a model and level. A "report" key takes effect while the line is parsed,
// so it already governs this line's own message.
bool applyDeviceConfigLine(ModelMapTable& table, DeviceDatabaseInterface* devices, const YString& line, bool& report,
                           YString* message) {
  if (!line.isEmpty() && line[0] == '*')
    return true;
  ConfigFields fields = readFields(line, report);
  DeviceMapRequest& request = fields.request;
  std::string text;
  bool ok = true;
  if (!request.deviceName.isEmpty() && !fields.copyFrom.isEmpty()) {
    if (!devices || devices->findDevice(request.deviceName.c_str()) < 0) {
      qz_printf("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful as '%s' is not a valid device\n",
                line, request.deviceName);
      return false;
    }
    bool matched = false;
    {
      std::lock_guard lock(table.mutex);
      // Stored device names are compared as they stand, without resolving aliases, and each match
      // is moved whatever its type name, level or version.
      for (ModelMapEntry& e : table.entries)
        if (e.internalName.equalsNoCase(fields.copyFrom.view())) {
          e.internalName = request.deviceName;
          matched = true;
        }
    }
    if (!matched) {
      ok = false;
      text = format("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful as device '%s' is not found\n",
                    line, fields.copyFrom);
    } else if (report) {
      text = format("\nDevice type '%s', has been successfully remapped to device '%s'\n", fields.copyFrom,
                    request.deviceName);
    }
  } else if (fields.levelGiven && !request.typeName.isEmpty() && !request.deviceName.isEmpty()) {
    const int code = remapModelType(table, devices, request);
    ok = code == remapReplaced || code == remapAdded;
    switch (code) {
    case remapReplaced:
      if (report)
        text = format("\nModel type '%s', level %d has been successfully remapped to device '%s'\n",
                      request.typeName, request.level, request.deviceName);
      break;
    case remapAdded:
      if (report) {
        text = format("\nModel type '%s', level %d has been successfully mapped to device '%s'. ", request.typeName,
                      request.level, request.deviceName);
        // The letter is read after remapModelType has run, so a code model mapped without a letter
        // is reported as requiring 'A'.
        if (request.letter == -1)
          text = format("%s\nInstances using this mapping may use letters %s\n", text,
                        listUsableLetters(devices, request.deviceName));
        else
          text = format("%s\nInstances using this mapping must use the letter '%c'\n", text,
                        std::toupper(static_cast<unsigned char>(request.letter)));
      }
      break;
    case remapLetterIncompatible:
      text = format("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful as letter is incompatible\n",
                    line);
      break;
    case remapTerminalsInUse:
      text = format("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful. The specifed model name is "
                    "unsuitable as it is in use with other devices with an incompatible terminal count\n",
                    line);
      break;
    case remapUnknownDevice:
      text = format("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful as device '%s' is unknown\n",
                    line, request.deviceName);
      break;
    case remapLetterUnsuitable:
      text = format("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful as specifed device letter is "
                    "unsuitable for device '%s'. Use suitable device letter. Note that letters 'U', 'N', 'P' and "
                    "'Y' may be used with any device\n",
                    line, request.deviceName);
      break;
    // Reached by remapLetterInUse, the one result without a case of its own.
    default:
      text = format("\nDevice config, line '%s'\n*** Error *** Device remap unsuccessful as model name '%s' is "
                    "already in use with a different letter. Either omit letter specification or change to an unused "
                    "model name\n",
                    line, request.typeName);
      break;
    }
  } else {
    // An empty line ends up here too and counts as wrong.
    ok = false;
    text = format("\nDevice config, line '%s'\n*** Error *** Line is incomplete or incorrect. Must include "
                  "'ModelName', 'Device' and 'Level' parameters\n",
                  line);
  }
  // The caller's message is overwritten even on success, with empty text when reporting is off.
  if (message)
    *message = YString(text);
  else if (report && !text.empty())
    qz_printf("%s", text);
  return ok;
}
