// The Python module's native part: one conversion through the library's C interface, with the
// interpreter lock released while the library works.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumivert.h"

namespace py = pybind11;

namespace {

// What lumivert_options points into, owned here: the strings are copied out of the Python
// objects before the lock is let go, so no Python object is touched while converting.
struct Settings {
  bool html5 = true;
  std::optional<std::string> charset;
  bool smart_anchors = false;
  bool mail = false;
  bool address_section = false;
  std::optional<std::string> title;
  std::optional<std::string> name;
  std::vector<std::string> css;
  std::optional<std::string> lang;
  bool fragment = false;
  bool no_style = false;
  bool toc = false;
  std::optional<std::string> base_folder;
  std::optional<std::size_t> max_input_bytes;
};

const char* c_string(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

struct FreeWithLibrary {
  void operator()(char* pointer) const { lumivert_free(pointer); }
};
using LibraryText = std::unique_ptr<char, FreeWithLibrary>;

// Converts input with settings: (0, the page's bytes), or (the status, the library's message).
py::tuple convert(const py::bytes& input, const Settings& settings) {
  lumivert_options options = lumivert_default_options();
  options.profile = settings.html5 ? LUMIVERT_HTML5 : LUMIVERT_CLASSIC;
  options.charset = c_string(settings.charset);
  options.smart_anchors = settings.smart_anchors ? 1 : 0;
  options.mail = settings.mail ? 1 : 0;
  options.address_section = settings.address_section ? 1 : 0;
  options.title = c_string(settings.title);
  options.name = c_string(settings.name);
  std::vector<const char*> css;
  css.reserve(settings.css.size());
  for (const std::string& address : settings.css) css.push_back(address.c_str());
  options.css = css.empty() ? nullptr : css.data();
  options.css_count = css.size();
  options.lang = c_string(settings.lang);
  options.fragment = settings.fragment ? 1 : 0;
  options.no_style = settings.no_style ? 1 : 0;
  options.toc = settings.toc ? 1 : 0;
  options.base_folder = c_string(settings.base_folder);
  if (settings.max_input_bytes) options.max_input_bytes = *settings.max_input_bytes;

  // A bytes object cannot change, and the caller's reference keeps it alive while unlocked.
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(input.ptr(), &data, &size) != 0) throw py::error_already_set();

  lumivert_buffer page{};
  char* message = nullptr;
  lumivert_status status = LUMIVERT_OK;
  {
    const py::gil_scoped_release unlocked;
    status = lumivert_convert(&options, size == 0 ? nullptr : data, static_cast<std::size_t>(size),
                              lumivert_buffer_write, &page, &message);
  }
  const LibraryText page_data(page.data);
  const LibraryText owned_message(message);
  if (status != LUMIVERT_OK) {
    return py::make_tuple(static_cast<int>(status), py::bytes(message == nullptr ? "" : message));
  }
  return py::make_tuple(0, py::bytes(page.data == nullptr ? "" : page.data, page.size));
}

}  // namespace

PYBIND11_MODULE(_native, module) {
  module.doc() = "The library's conversion; use the lumivert package's functions.";
  py::class_<Settings>(module, "Settings")
      .def(py::init<>())
      .def_readwrite("html5", &Settings::html5)
      .def_readwrite("charset", &Settings::charset)
      .def_readwrite("smart_anchors", &Settings::smart_anchors)
      .def_readwrite("mail", &Settings::mail)
      .def_readwrite("address_section", &Settings::address_section)
      .def_readwrite("title", &Settings::title)
      .def_readwrite("name", &Settings::name)
      .def_readwrite("css", &Settings::css)
      .def_readwrite("lang", &Settings::lang)
      .def_readwrite("fragment", &Settings::fragment)
      .def_readwrite("no_style", &Settings::no_style)
      .def_readwrite("toc", &Settings::toc)
      .def_readwrite("base_folder", &Settings::base_folder)
      .def_readwrite("max_input_bytes", &Settings::max_input_bytes);
  module.def("convert", &convert, py::arg("input"), py::arg("settings"));
  module.def("version", &lumivert_version);
  module.attr("default_max_input_bytes") = lumivert_default_options().max_input_bytes;
}
