// Device loaders enrol on construction and leave the list on destruction.
#include "platform/deviceloaders/DeviceLoader.h"

#include "platform/deviceloaders/LoaderList.h"

DeviceLoader::DeviceLoader(const char* file, int line) : file_(file), line_(line) {
  LoaderList::instance().enrol(this);
}

DeviceLoader::~DeviceLoader() { LoaderList::instance().remove(this); }

std::size_t cob_EnrolledLoaderCount() { return LoaderList::instance().size(); }

bool cob_IsLoaderEnrolled(const DeviceLoader* loader) { return LoaderList::instance().contains(loader); }
