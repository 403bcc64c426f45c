// PlugInHost: the browser stand-in. It loads the plug-in as a browser on
// Linux does (NP_GetValue for its name and description, then NP_Initialize
// with both function tables; never NP_GetEntryPoints), prints what the
// module says of itself, creates elements with attributes, takes their
// scriptable objects
// and calls `get` with the requests of a script (or of standard input), one
// per line, printing each reply. Lines that start with a command word are
// host commands:
//   new NAME [ATTRIBUTE=VALUE]...   create an element
//   destroy NAME                    destroy it (its scriptable object stays
//                                   with the host, as script keeps it)
//   release NAME                    let the host's scriptable object go
//   setwindow NAME HANDLE W H       give the element a window
//   use NAME                        send the following requests to NAME
//   poll                            the request api/GetCallbacks
//   waitfor EVENT [SECONDS]         poll until a reply names the event as its
//                                   "callback" (10 s unless given), printing
//                                   only the replies that carry events
//   expect EVENT [SECONDS]          poll until the event comes (10 s unless
//                                   given), printing every event on a line
//                                   of its own; events after it in the same
//                                   reply wait for the next expect
//   mark NAME                       leave the mark NAME in the marks folder
//   await NAME [SECONDS]            wait for the mark NAME (10 s unless given)
//   get TEXT                        the request TEXT, whatever its first word
// Blank lines and lines starting with "#" are skipped. A request before any
// "new" first creates the MAIN element "main" with the id "page". At exit
// every element is destroyed, the plug-in shut down, and the host reports
// whether every block of memory it gave the plug-in came back (exit status 1
// when not).
//
// Marks let the scripts of two hosts wait for each other.
//
// Usage: PlugInHost [--plugin PATH] [--marks FOLDER] [SCRIPT]
#include "Platform/QelPlatformNpapi.h"
#include "QelPlugInHostBrowser.h"
#include "QelPlugInHostEvents.h"

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kEmbedded = 1;

struct Element {
  NPP_t npp{};
  NPObject* scriptable = nullptr;  // the host's (script's) reference
  bool alive = false;
  NPBool needsXEmbed = false;  // browsers on Linux give windows only as XEmbed sockets
};

class Host {
 public:
  Host(const NPPluginFuncs& plugin, std::string mimeType, std::string marks)
      : plugin_(plugin), mimeType_(std::move(mimeType)), marks_(std::move(marks)) {}

  void Run(std::istream& input) {
    for (std::string line; std::getline(input, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::cout << "> " << line << '\n';
      Execute(line);
      // A host that dies still leaves its transcript up to here.
      std::cout.flush();
    }
  }

  // Destroys what is left, in creation order.
  void Close() {
    for (const std::string& name : order_) {
      Element& element = elements_[name];
      if (element.alive) plugin_.destroy(&element.npp, nullptr);
      element.alive = false;
      if (element.scriptable != nullptr) qel::host::BrowserFunctions()->releaseobject(element.scriptable);
      element.scriptable = nullptr;
    }
  }

 private:
  void Execute(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (command == "new") {
      New(rest);
    } else if (command == "destroy") {
      Destroy(rest);
    } else if (command == "release") {
      Release(rest);
    } else if (command == "setwindow") {
      SetWindow(rest);
    } else if (command == "use") {
      Use(rest);
    } else if (command == "poll") {
      Get("api/GetCallbacks");
    } else if (command == "waitfor") {
      WaitFor(rest);
    } else if (command == "expect") {
      Expect(rest);
    } else if (command == "mark") {
      if (!qel::host::LeaveMark(marks_, rest)) std::cout << "(cannot leave the mark " << rest << ")\n";
    } else if (command == "await") {
      Await(rest);
    } else if (command == "get") {
      Get(rest);
    } else {
      Get(line);
    }
  }

  Element* Find(const std::string& name) {
    const auto found = elements_.find(name);
    if (found == elements_.end()) {
      std::cout << "(no element " << name << ")\n";
      return nullptr;
    }
    return &found->second;
  }

  void New(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string name;
    words >> name;
    if (name.empty() || elements_.count(name) != 0) {
      std::cout << "(needs a new name)\n";
      return;
    }
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (std::string attribute; words >> attribute;) {
      const std::size_t equals = attribute.find('=');
      names.push_back(attribute.substr(0, equals));
      values.push_back(equals == std::string::npos ? "" : attribute.substr(equals + 1));
    }
    std::vector<char*> argn;
    std::vector<char*> argv;
    for (std::size_t i = 0; i < names.size(); ++i) {
      argn.push_back(names[i].data());
      argv.push_back(values[i].data());
    }
    Element& element = elements_[name];
    order_.push_back(name);
    const NPError created = plugin_.newp(mimeType_.data(), &element.npp, kEmbedded, static_cast<int16_t>(names.size()),
                                         argn.data(), argv.data(), nullptr);
    std::cout << "NPP_New: " << created << '\n';
    if (created != NPERR_NO_ERROR) return;
    element.alive = true;
    current_ = name;
    plugin_.getvalue(&element.npp, NPPVpluginNeedsXEmbed, &element.needsXEmbed);
    NPObject* scriptable = nullptr;
    if (plugin_.getvalue(&element.npp, NPPVpluginScriptableNPObject, &scriptable) == NPERR_NO_ERROR) {
      element.scriptable = scriptable;
    }
  }

  void Destroy(const std::string& name) {
    Element* element = Find(name);
    if (element == nullptr) return;
    std::cout << "NPP_Destroy: " << plugin_.destroy(&element->npp, nullptr) << '\n';
    element->alive = false;
  }

  void Release(const std::string& name) {
    Element* element = Find(name);
    if (element == nullptr || element->scriptable == nullptr) return;
    qel::host::BrowserFunctions()->releaseobject(element->scriptable);
    element->scriptable = nullptr;
    std::cout << "released\n";
  }

  void SetWindow(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string name;
    unsigned long handle = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    words >> name >> handle >> width >> height;
    Element* element = Find(name);
    if (element == nullptr) return;
    if (!element->needsXEmbed) {
      std::cout << "(the element takes no XEmbed socket)\n";
      return;
    }
    NPWindow window{};
    window.window = reinterpret_cast<void*>(handle);  // the socket's window id
    window.width = width;
    window.height = height;
    window.type = NPWindowTypeWindow;
    std::cout << "NPP_SetWindow: " << plugin_.setwindow(&element->npp, &window) << '\n';
  }

  void Use(const std::string& name) {
    if (Find(name) != nullptr) current_ = name;
  }

  // Scripts wait for events this way rather than sleeping: the wait ends as
  // soon as the event is there.
  struct EventWait {
    std::string event;
    double seconds = 10;
    std::string wanted;  // the text of a record that carries the event
    std::chrono::steady_clock::time_point deadline;
  };
  // "EVENT [SECONDS]", the wait starting now.
  static EventWait ParseEventWait(const std::string& arguments) {
    EventWait wait;
    std::istringstream words(arguments);
    words >> wait.event >> wait.seconds;
    wait.wanted = "\"callback\":\"" + wait.event + "\"";
    wait.deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(wait.seconds));
    return wait;
  }

  void WaitFor(const std::string& arguments) {
    const EventWait wait = ParseEventWait(arguments);
    while (true) {
      const std::string reply = Call("api/GetCallbacks");
      if (reply.find("\"callback\"") != std::string::npos) std::cout << reply << '\n';
      if (reply.find(wait.wanted) != std::string::npos) return;
      if (std::chrono::steady_clock::now() >= wait.deadline) {
        std::cout << "(no " << wait.event << " within " << wait.seconds << " s)\n";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Expect(const std::string& arguments) {
    const EventWait wait = ParseEventWait(arguments);
    while (true) {
      while (!pending_.empty()) {
        const std::string next = std::move(pending_.front());
        pending_.pop_front();
        std::cout << next << '\n';
        if (next.find(wait.wanted) != std::string::npos) return;
      }
      if (std::chrono::steady_clock::now() >= wait.deadline) {
        std::cout << "(no " << wait.event << " within " << wait.seconds << " s)\n";
        return;
      }
      for (std::string& record : qel::host::ReplyEvents(Call("api/GetCallbacks")))
        pending_.push_back(std::move(record));
      if (pending_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Await(const std::string& arguments) {
    std::istringstream words(arguments);
    std::string name;
    double seconds = 10;
    words >> name >> seconds;
    if (!qel::host::AwaitMark(marks_, name, seconds))
      std::cout << "(no mark " << name << " within " << seconds << " s)\n";
  }

  void Get(const std::string& request) {
    const std::string reply = Call(request);
    if (!reply.empty()) std::cout << reply << '\n';
  }

  // The reply's text; a note is printed instead when there is none.
  std::string Call(const std::string& request) {
    if (elements_.empty()) {
      std::cout << "> new main zoketclientplugin_id=page\n";
      New("main zoketclientplugin_id=page");
    }
    Element* element = Find(current_);
    if (element == nullptr) return "";
    if (element->scriptable == nullptr) {
      std::cout << "(no scriptable object)\n";
      return "";
    }
    NPClass* type = element->scriptable->_class;
    NPIdentifier get = qel::host::BrowserFunctions()->getstringidentifier("get");
    NPVariant argument{};
    argument.type = NPVariantType_String;
    argument.value.stringValue = {request.data(), static_cast<uint32_t>(request.size())};
    NPVariant result{};
    result.type = NPVariantType_Void;
    if (!type->invoke(element->scriptable, get, &argument, 1, &result)) {
      std::cout << "(refused)\n";
      return "";
    }
    if (result.type != NPVariantType_String) {
      std::cout << "(no reply)\n";
      return "";
    }
    std::string reply(result.value.stringValue.UTF8Characters, result.value.stringValue.UTF8Length);
    qel::host::BrowserFunctions()->memfree(const_cast<NPUTF8*>(result.value.stringValue.UTF8Characters));
    return reply;
  }

  const NPPluginFuncs& plugin_;
  std::string mimeType_;  // the content type elements are created with
  std::map<std::string, Element> elements_;
  std::vector<std::string> order_;
  std::string current_;
  std::string marks_;                // the folder of marks
  std::deque<std::string> pending_;  // events polled but not yet printed
};

// The exports of the plug-in module that a browser on Linux calls.
struct Module {
  void* handle = nullptr;
  NP_InitializeFunc initialize = nullptr;
  NP_ShutdownFunc shutdown = nullptr;
  std::string mimeType;  // the first type the module says it handles
  std::string name;
  std::string description;
};

// The module's answer to NP_GetValue for a text variable, or "" without one.
std::string ModuleText(NP_GetValueFunc getValue, NPPVariable variable) {
  const char* text = nullptr;
  return getValue(nullptr, variable, &text) == NPERR_NO_ERROR && text != nullptr ? text : "";
}

bool Load(const char* path, Module* module) {
  module->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module->handle == nullptr) {
    std::cerr << "PlugInHost: " << dlerror() << '\n';
    return false;
  }
  module->initialize = reinterpret_cast<NP_InitializeFunc>(dlsym(module->handle, "NP_Initialize"));
  module->shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(module->handle, "NP_Shutdown"));
  auto getValue = reinterpret_cast<NP_GetValueFunc>(dlsym(module->handle, "NP_GetValue"));
  auto describe = reinterpret_cast<NP_GetMIMEDescriptionFunc>(dlsym(module->handle, "NP_GetMIMEDescription"));
  const char* description = describe != nullptr ? describe() : nullptr;
  if (description != nullptr) module->mimeType = std::string(description).substr(0, std::strcspn(description, ":;"));
  if (getValue != nullptr) {
    module->name = ModuleText(getValue, NPPVpluginNameString);
    module->description = ModuleText(getValue, NPPVpluginDescriptionString);
  }
  if (module->initialize == nullptr || module->shutdown == nullptr || module->mimeType.empty() ||
      module->name.empty()) {
    std::cerr << "PlugInHost: " << path << " lacks the plug-in entry points, its content type or its name\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pluginPath = QEL_PLUGIN_HOST_DEFAULT_PLUGIN;
  const char* scriptPath = nullptr;
  std::string marks = ".";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--plugin" && i + 1 < argc) {
      pluginPath = argv[++i];
    } else if (argument == "--marks" && i + 1 < argc) {
      marks = argv[++i];
    } else if (scriptPath == nullptr && argument.rfind("--", 0) != 0) {
      scriptPath = argv[i];
    } else {
      std::cerr << "usage: PlugInHost [--plugin PATH] [--marks FOLDER] [SCRIPT]\n";
      return 2;
    }
  }
  std::ifstream script;
  if (scriptPath != nullptr) {
    script.open(scriptPath);
    if (!script) {
      std::cerr << "PlugInHost: cannot read " << scriptPath << '\n';
      return 2;
    }
  }

  Module module;
  if (!Load(pluginPath, &module)) return 2;
  NPPluginFuncs plugin{};
  plugin.size = sizeof plugin;
  if (module.initialize(qel::host::BrowserFunctions(), &plugin) != NPERR_NO_ERROR) {
    std::cerr << "PlugInHost: the plug-in refused to start\n";
    return 2;
  }
  std::cout << "plug-in: " << module.name << " (" << module.description << ")\n";
  Host host(plugin, module.mimeType, marks);
  host.Run(scriptPath != nullptr ? static_cast<std::istream&>(script) : std::cin);
  host.Close();
  module.shutdown();

  const std::size_t blocks = qel::host::OutstandingBlocks();
  const std::size_t objects = qel::host::LiveObjects();
  if (blocks == 0 && objects == 0) {
    std::cout << "plug-in memory: every block given back\n";
    return 0;
  }
  std::cout << "plug-in memory: " << blocks << " blocks (" << qel::host::OutstandingBytes() << " bytes) and " << objects
            << " objects not given back\n";
  return 1;
}
