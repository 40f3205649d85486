#include "run_glimvar.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "decode_image.h"
#include "encode_image.h"
#include "x_session.h"

namespace {

constexpr int kAnswerMs = 3000;
constexpr int kLargeAnswerMs = 20000;
// Wine hands a new Windows clipboard to X a moment after the program set it, now and then after
// the program has ended.
constexpr int kPublishWaitMs = 500;
constexpr int kFinishTransfersMs = 10000;
constexpr int kWineLooksMs = 300;
const char kWineDesktop[] = "explorer.exe";

const char kReportTitle[] = "Glimvar v1.0";
const char kProgramClass[] = "glimvar.exe";

bool IsMetaTarget(const std::string &name) {
  return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
         name == "DELETE" || name == "INSERT_SELECTION" || name == "INSERT_PROPERTY" ||
         name == "INCR";
}

bool IsBmpType(const std::string &name) {
  return name == "image/bmp" || name == "image/x-bmp" || name == "image/x-MS-bmp";
}

// The decodable image type to read, best first; empty when there is none.
std::string PickImageType(const std::vector<std::string> &targets) {
  for (const char *preferred : {"image/png", "image/jpeg", "image/jpg", "image/pjpeg"}) {
    for (const std::string &target : targets) {
      if (target == preferred)
        return target;
    }
  }
  return "";
}

Offer ReadyOffer(XSession &session, const std::string &target, Fetched fetched) {
  Offer offer;
  offer.target = Intern(session, target);
  offer.type = fetched.type;
  offer.format = fetched.format;
  offer.data = std::make_shared<const Bytes>(std::move(fetched.data));
  return offer;
}

// The result as Linux programs paste it, each form made on its first request.
std::vector<Offer> ResultOffers(XSession &session, std::shared_ptr<const RgbPixels> result) {
  Offer png;
  png.target = Intern(session, "image/png");
  png.type = png.target;
  png.make = [result] { return EncodePng(*result); };
  Offer bmp;
  bmp.target = Intern(session, "image/bmp");
  bmp.type = bmp.target;
  bmp.make = [result] { return EncodeBmp(*result); };
  return {png, bmp};
}

bool WriteFile(const std::string &path, const Bytes &bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

pid_t StartProgram(const std::vector<std::string> &program) {
  pid_t pid = fork();
  if (pid != 0)
    return pid;
  // Wine's server outlives the run: it must hold neither our output nor a terminal.
  int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, 0);
  dup2(nothing, 1);
  dup2(nothing, 2);
  std::vector<char *> argv;
  for (const std::string &part : program)
    argv.push_back(const_cast<char *>(part.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Serves the clipboard from a process of its own until someone else takes it over. The caller
// ends with `status` at once; the lock stays with the caller and goes with it.
[[noreturn]] void ServeInBackground(XSession &session, int lockFd, int status) {
  XSync(session.display, False);
  pid_t pid = fork();
  if (pid != 0)
    _exit(status);
  setsid();
  close(lockFd);
  int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, 0);
  dup2(nothing, 1);
  dup2(nothing, 2);
  signal(SIGHUP, SIG_IGN);
  while (session.owning)
    PumpEvents(session, 60000);
  // Pieces still owed to a requestor go out for a while; one that stopped reading is given up.
  for (int waited = 0; !session.transfers.empty() && waited < kFinishTransfersMs; waited += 100)
    PumpEvents(session, 100);
  _exit(0);
}

// What one run knows about the clipboard beyond the session itself.
struct RunState {
  Window ownerBefore = None;
  std::optional<RgbPixels> source;
  // The user's copy as it came, when this process offers it in place of its first owner.
  std::vector<Offer> copyAsItCame;
  bool servingCopy = false;
  bool published = false;
  std::shared_ptr<const RgbPixels> result;
  // A copy someone made during the run, read as it came, and its owner.
  Window newerOwner = None;
  std::vector<Offer> newerCopy;
  // The program published over that newer copy, which is back on the clipboard instead.
  bool newerKept = false;
};

// Every type the clipboard's owner offers, each with its bytes as they came.
std::vector<Offer> ReadWholeCopy(XSession &session, const std::vector<std::string> &targets) {
  std::vector<Offer> copy;
  for (const std::string &target : targets) {
    if (IsMetaTarget(target))
      continue;
    std::optional<Fetched> fetched =
        FetchClipboard(session, Intern(session, target), kLargeAnswerMs);
    if (fetched)
      copy.push_back(ReadyOffer(session, target, std::move(*fetched)));
  }
  return copy;
}

// Reads what the user copied. Wine takes image/bmp as a bitmap and nothing else, so any other
// image is offered again with a BMP beside it, under its own types too: then the copy survives
// the run unchanged whatever the run does, although its first owner gives it up to us. The BMP
// itself is made by FinishCopy, while Wine starts. Returns the copy's bytes to make it from.
std::optional<Bytes> TakeOverCopy(XSession &session, RunState &state, bool wantFiles) {
  const Time lookedAt = ServerTime(session);
  state.ownerBefore = XGetSelectionOwner(session.display, session.clipboard);
  std::vector<std::string> targets = ClipboardTargets(session, kAnswerMs);
  bool hasBmp = false;
  for (const std::string &target : targets)
    hasBmp = hasBmp || IsBmpType(target);
  if (hasBmp) {
    if (wantFiles) {
      std::optional<Fetched> fetched =
          FetchClipboard(session, Intern(session, "image/bmp"), kLargeAnswerMs);
      if (fetched)
        state.source = DecodeImage(fetched->data);
    }
    return std::nullopt;
  }
  std::string imageType = PickImageType(targets);
  if (imageType.empty())
    return std::nullopt;
  state.copyAsItCame = ReadWholeCopy(session, targets);
  std::optional<Bytes> image;
  const Atom imageAtom = Intern(session, imageType);
  for (const Offer &offer : state.copyAsItCame)
    if (offer.target == imageAtom)
      image = *offer.data;
  if (!image)
    return std::nullopt;
  std::vector<Offer> offers = state.copyAsItCame;
  Offer bmp;
  bmp.target = Intern(session, "image/bmp");
  bmp.type = bmp.target;
  offers.push_back(bmp);
  state.servingCopy = OwnClipboard(session, offers, lookedAt);
  // A running Wine desktop process reads the new clipboard's targets as soon as it hears of it;
  // the program must not open the clipboard before that.
  if (state.servingCopy && AnyWindowOfClass(session, kWineDesktop)) {
    for (int waited = 0; session.targetsAsked == 0 && waited < kWineLooksMs; waited += 5)
      PumpEvents(session, 5);
  }
  return image;
}

// Makes the BMP that Wine asks for. Until then its requests wait; a copy that cannot be decoded
// gets it refused, and the program reports an empty clipboard.
void FinishCopy(XSession &session, RunState &state, const Bytes &image) {
  state.source = DecodeImage(image);
  if (state.source && state.servingCopy && session.owning)
    session.offers.back().data = std::make_shared<const Bytes>(EncodeBmp(*state.source));
}

Window CurrentOwner(XSession &session) {
  return XGetSelectionOwner(session.display, session.clipboard);
}

// A publish shows as a new owner of the clipboard: Wine's desktop process. Someone else copying
// meanwhile is no publish. The result is then taken over from Wine, to be served as PNG and BMP
// for as long as nothing else is copied.
void TakeOverResult(XSession &session, RunState &state) {
  if (state.published || state.newerKept)
    return;
  // Reading a large result from Wine takes a while; a copy made meanwhile stays the clipboard's.
  const Time lookedAt = ServerTime(session);
  Window owner = CurrentOwner(session);
  if (owner == session.window || owner == state.ownerBefore || owner == None)
    return;
  if (WindowProcessName(session, owner) != kWineDesktop) {
    // Someone copied something newer. Wine hands an X copy to the program only once it can open
    // the clipboard, which a capture still reading holds, so the program may yet publish over it:
    // it is read now, while its owner still serves it, to be put back then.
    if (owner != state.newerOwner) {
      state.newerOwner = owner;
      state.newerCopy = ReadWholeCopy(session, ClipboardTargets(session, kAnswerMs));
    }
    return;
  }
  if (state.newerOwner != None) {
    state.newerKept = OwnClipboard(session, state.newerCopy, lookedAt);
    std::fprintf(stderr, "glimvar: something newer was copied during the run; it stays on the "
                         "clipboard and the result is dropped\n");
    return;
  }
  state.published = true;
  std::optional<Fetched> fetched =
      FetchClipboard(session, Intern(session, "image/bmp"), kLargeAnswerMs);
  std::optional<RgbPixels> decoded;
  if (fetched)
    decoded = DecodeImage(fetched->data);
  if (!decoded) {
    std::fprintf(stderr, "glimvar: could not read the result from Wine's clipboard\n");
    return;
  }
  state.result = std::make_shared<const RgbPixels>(std::move(*decoded));
  if (!OwnClipboard(session, ResultOffers(session, state.result), lookedAt))
    std::fprintf(stderr, "glimvar: something newer was copied; the result is not kept\n");
}

// Waits for the program while answering the clipboard, watching its windows and taking over a
// published result as soon as Wine shows it.
void AwaitProgram(XSession &session, RunState &state, pid_t pid, int publishWaitMs) {
  int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool fixes = session.fixesEventBase >= 0;
  int seenChanges = session.ownerChanges;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      break;
    PumpEvents(session, pidFd >= 0 && fixes ? 1000 : 10, pidFd);
    if (!fixes || session.ownerChanges != seenChanges) {
      seenChanges = session.ownerChanges;
      TakeOverResult(session, state);
    }
  }
  if (pidFd >= 0)
    close(pidFd);
  // Wine may hand a publish on to X only after the program has ended.
  int waited = 0;
  while (!state.published && !state.newerKept && waited < publishWaitMs &&
         !session.watch->sawReport) {
    PumpEvents(session, 10);
    waited += 10;
    if (!fixes || session.ownerChanges != seenChanges) {
      seenChanges = session.ownerChanges;
      TakeOverResult(session, state);
    }
  }
}

} // namespace

int RunGlimvarOnDesktop(const RunRequest &request) {
  int lockFd = open(request.lockFile.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0)
    return 3;
  XSession session;
  if (!OpenXSession(session)) {
    std::fprintf(stderr, "glimvar: cannot open the X display \"%s\"\n",
                 getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "");
    return 1;
  }
  ProgramWindows windows{kProgramClass, kReportTitle, false, false};
  WatchWindows(session, &windows);
  bool wantFiles = !request.outDir.empty();

  RunState state;
  std::optional<Bytes> image = TakeOverCopy(session, state, wantFiles);
  pid_t pid = StartProgram(request.program);
  if (pid < 0)
    return 1;
  if (image)
    FinishCopy(session, state, *image);
  AwaitProgram(session, state, pid, request.showOnly ? 0 : kPublishWaitMs);
  if (!state.published && !state.newerKept && session.owning)
    session.offers = state.copyAsItCame;

  if (wantFiles) {
    if (state.source)
      WriteFile(request.outDir + "/before.png", EncodePng(*state.source));
    if (state.result)
      WriteFile(request.outDir + "/after.png", EncodePng(*state.result));
  }
  int status = state.published || (!windows.sawReport && windows.sawOther) ? 0 : 1;
  if (session.owning)
    ServeInBackground(session, lockFd, status);
  return status;
}
