// The Python module's native part: the library's C interface, one call each, with the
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

// lumivert_options field for field, with the texts it points to owned here: they are copied
// out of the Python objects before the lock is let go, so no Python object is touched while
// converting. The defaults are the library's.
struct Options {
  Options() {
    const lumivert_options defaults = lumivert_default_options();
    profile = defaults.profile;
    max_input_bytes = defaults.max_input_bytes;
  }

  int profile;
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
  std::size_t max_input_bytes;
};

const char* c_string(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

// The C struct of options, pointing into them and into css, which holds the style sheets'
// addresses; both outlive it.
lumivert_options c_options(const Options& options, std::vector<const char*>& css) {
  lumivert_options c = lumivert_default_options();
  c.profile = options.profile;
  c.charset = c_string(options.charset);
  c.smart_anchors = options.smart_anchors ? 1 : 0;
  c.mail = options.mail ? 1 : 0;
  c.address_section = options.address_section ? 1 : 0;
  c.title = c_string(options.title);
  c.name = c_string(options.name);
  css.clear();
  for (const std::string& address : options.css) css.push_back(address.c_str());
  c.css = css.empty() ? nullptr : css.data();
  c.css_count = css.size();
  c.lang = c_string(options.lang);
  c.fragment = options.fragment ? 1 : 0;
  c.no_style = options.no_style ? 1 : 0;
  c.toc = options.toc ? 1 : 0;
  c.base_folder = c_string(options.base_folder);
  c.max_input_bytes = options.max_input_bytes;
  return c;
}

struct FreeWithLibrary {
  void operator()(char* pointer) const { lumivert_free(pointer); }
};
using LibraryText = std::unique_ptr<char, FreeWithLibrary>;

py::object bytes_or_none(const char* text) {
  if (text == nullptr) return py::none();
  return py::bytes(text);
}

// What a call gave: (status, the page's bytes or None, the message, the errno, the page's
// character set, its title as bytes); the report's texts are freed.
py::tuple outcome(lumivert_status status, lumivert_report& report, lumivert_buffer* page) {
  const LibraryText page_data(page != nullptr ? page->data : nullptr);
  py::object bytes = py::none();
  if (status == LUMIVERT_OK && page != nullptr) {
    bytes = py::bytes(page->data == nullptr ? "" : page->data, page->size);
  }
  py::tuple result = py::make_tuple(
      static_cast<int>(status), bytes, bytes_or_none(report.message), report.error_number,
      report.charset == nullptr ? py::object(py::none()) : py::object(py::str(report.charset)),
      bytes_or_none(report.title));
  lumivert_report_free(&report);
  return result;
}

// Converts a document's bytes; see outcome.
py::tuple convert(const py::bytes& input, const Options& given) {
  // A bytes object cannot change, and the caller's reference keeps it alive while unlocked.
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(input.ptr(), &data, &size) != 0) throw py::error_already_set();
  const Options options = given;
  std::vector<const char*> css;
  const lumivert_options c = c_options(options, css);
  lumivert_buffer page{};
  lumivert_report report = lumivert_new_report();
  lumivert_status status = LUMIVERT_OK;
  {
    const py::gil_scoped_release unlocked;
    status =
        lumivert_convert_reported(&c, size == 0 ? nullptr : data, static_cast<std::size_t>(size),
                                  lumivert_buffer_write, &page, &report);
  }
  return outcome(status, report, &page);
}

// Converts the file at path: into the page's bytes returned, or, with out, into the file out
// (the page's bytes are then None); see outcome.
py::tuple convert_file(const std::string& path, const std::optional<std::string>& out,
                       const Options& given) {
  const Options options = given;
  std::vector<const char*> css;
  const lumivert_options c = c_options(options, css);
  lumivert_buffer page{};
  lumivert_report report = lumivert_new_report();
  lumivert_status status = LUMIVERT_OK;
  {
    const py::gil_scoped_release unlocked;
    status =
        out ? lumivert_convert_file(&c, path.c_str(), out->c_str(), &report)
            : lumivert_convert_file_to(&c, path.c_str(), lumivert_buffer_write, &page, &report);
  }
  return outcome(status, report, out ? nullptr : &page);
}

// (0, None), or (the status, the library's message).
py::tuple check_options(const Options& options) {
  std::vector<const char*> css;
  const lumivert_options c = c_options(options, css);
  char* message = nullptr;
  const lumivert_status status = lumivert_check_options(&c, &message);
  const LibraryText owned(message);
  return py::make_tuple(static_cast<int>(status), bytes_or_none(message));
}

py::bytes page_name(const std::string& input_name) {
  const LibraryText name(lumivert_page_name(input_name.c_str()));
  if (!name) throw std::bad_alloc();
  return py::bytes(name.get());
}

}  // namespace

PYBIND11_MODULE(_native, module) {
  module.doc() = "The library's C interface; use the lumivert package's functions.";
  py::class_<Options>(module, "Options")
      .def(py::init<>())
      .def_readwrite("profile", &Options::profile)
      .def_readwrite("charset", &Options::charset)
      .def_readwrite("smart_anchors", &Options::smart_anchors)
      .def_readwrite("mail", &Options::mail)
      .def_readwrite("address_section", &Options::address_section)
      .def_readwrite("title", &Options::title)
      .def_readwrite("name", &Options::name)
      .def_readwrite("css", &Options::css)
      .def_readwrite("lang", &Options::lang)
      .def_readwrite("fragment", &Options::fragment)
      .def_readwrite("no_style", &Options::no_style)
      .def_readwrite("toc", &Options::toc)
      .def_readwrite("base_folder", &Options::base_folder)
      .def_readwrite("max_input_bytes", &Options::max_input_bytes);
  module.def("convert", &convert, py::arg("input"), py::arg("options"));
  module.def("convert_file", &convert_file, py::arg("path"), py::arg("out"), py::arg("options"));
  module.def("check_options", &check_options, py::arg("options"));
  module.def("page_name", &page_name, py::arg("input_name"));
  module.def("has_html_extension", [](const std::string& name) {
    return lumivert_has_html_extension(name.c_str()) != 0;
  });
  module.def("version", &lumivert_version);
  module.attr("default_max_input_bytes") = lumivert_default_options().max_input_bytes;
  module.attr("HTML5") = static_cast<int>(LUMIVERT_HTML5);
  module.attr("CLASSIC") = static_cast<int>(LUMIVERT_CLASSIC);
}
