// How orvpcm's help prints options: a word for the value, the default in the description.
#ifndef ORV_ORVPCM_HELPFORMATTER_H
#define ORV_ORVPCM_HELPFORMATTER_H

#include <string>

#include <CLI/CLI.hpp>

namespace orvpcm {

/**
 * CLI11's help with what a user reads instead of the parser's types: "--width N" rather than
 * "--width INT:INT in [400 - 16384]=1200", the default at the end of the description
 * ("(default: 1200)") unless the description already says it, and "(required)" on required
 * options. An option's word is its option_text() when set, else N for integers and NUMBER for
 * other numbers. Set on the app before adding subcommands, which copy it.
 */
class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter() { column_width(34); }

    std::string make_option_opts(const CLI::Option* option) const override {
        const bool many = option->get_expected_max() == CLI::detail::expected_max_vector_size;
        if (option->get_positional()) return many ? "..." : "";
        // A flag has no type to name.
        if (option->get_type_name().empty() && option->get_option_text().empty()) return "";
        return " " + valueWord(option) + (many && option->get_option_text().empty() ? "..." : "");
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        std::string description = option->get_description();
        if (option->get_required() && !option->get_positional()) description += " (required)";
        const std::string given = option->get_default_str();
        if (!given.empty() && description.find("default") == std::string::npos) {
            description += " (default: " + given + ")";
        }
        return description;
    }

  private:
    static std::string valueWord(const CLI::Option* option) {
        if (!option->get_option_text().empty()) return option->get_option_text();
        const std::string type = option->get_type_name();
        const std::string base = type.substr(0, type.find(':'));
        if (base == "INT" || base == "UINT") return "N";
        if (base == "FLOAT") return "NUMBER";
        return base.empty() ? "VALUE" : base;
    }
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_HELPFORMATTER_H
