#include "dos/volsumd_main.h"

#include <cstdio>

#include "core/disk_survey.h"
#include "core/size_calculator.h"
#include "dos/dos_probes.h"
#include "platform/dos/process_console.h"
#include "platform/dos/process_dos.h"

namespace {

void deleteApplication() {
  delete theSizeCalculator;
  delete theDiskSurvey;
  theSizeCalculator = nullptr;
  theDiskSurvey = nullptr;
}

}  // namespace

int volsumdMain(int argc, char** argv, const char* nameField) {
  theDiskSurvey = new DiskSurvey(nameField);
  theSizeCalculator = new SizeCalculator();
  if (theDiskSurvey->parseOptions(argc, argv) == 1) {
    deleteApplication();
    return 0;
  }
  // A refused machine file ends the run before anything is written or the terminal touched.
  if (const auto& refusal = volsum::dos::openProcessDos()) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    std::fflush(stderr);
    deleteApplication();
    return 2;
  }
  // The long-name check reads drive C:, so the critical errors are answered from here on,
  // not only from the survey on: no "Abort, Retry, Fail?" prompt can ever appear.
  volsum::dos::setCriticalErrorVector(ignoreCriticalError);
  detectLongNameApi();
  theDiskSurvey->surveyDrives();
  theSizeCalculator->computeTotals();
  theDiskSurvey->printListing();
  volsum::dos::closeProcessConsole();  // the terminal as it was, before anything else
  deleteApplication();
  return 0;
}
