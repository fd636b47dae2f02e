#pragma once
// Text constants shared across the game: preference keys, currency ids and analytics resource kinds.
#include <string_view>

struct STRINGS {
  static constexpr std::string_view FIRST_INTERACTION = "first_interaction_of_the_game";
  static constexpr std::string_view FIRST_PRINTER_INTERACTION = "first_interaction_of_the_printer";  // unused
  static constexpr std::string_view AD_CURRENCY_ID = "ad_currency";
  static constexpr std::string_view INVENTORY_GA_RESOURCE = "inventory";
  static constexpr std::string_view UPGRADE_GA_RESOURCE = "upgrade";
  static constexpr std::string_view INCOME_GA_RESOURCE = "income";
  static constexpr std::string_view MONEY_CURRENCY = "moneycurrency";
};
