// Marks what the device-support library exports, so that plug-ins built with
// hidden visibility still bind to the one shared loader list.
#pragma once

#define DEVICELOADERS_API __attribute__((visibility("default")))
