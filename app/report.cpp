/*
 * Collects a run's timeline and writes it as JSON and as an HTML page with two SVG charts. Data
 * comes in two ways: game events add marks as they happen, and a periodic sample after a world
 * step takes money, customers served and whether anything is still for sale. Both are stamped from
 * the same world clock, so marks and samples line up on one time axis. Writing takes a last forced
 * sample and then formats the gathered state twice, so both outputs describe the same moment.
 */
#include "app/report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/scene/world.h"
#include "game/actors/customer.h"
#include "game/core/gameplay_events.h"
#include "game/economy/model.h"
#include "game/progression/unlock_zones.h"
#include "game/tutorial/tutorial_chain.h"
#include "level/summary.h"

namespace app {

namespace {

namespace G = Tovaro::Gameplay;

// Covers element text and attributes in double quotes; a single quote passes through unchanged, so
// do not use the result inside a single-quoted attribute.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A round step for an axis that shows about `ticks` marks up to `max`.
double NiceStep(double max, int ticks) {
  // For a max of 1234 and 5 ticks, raw is 246.8 and p is 100; 100 and 200 are too small, so the
  // step is 500 with marks at 0, 500 and 1000. Raising max to at least 1 keeps zero out of the
  // logarithm.
  const double raw = std::max(max, 1.0) / ticks;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * p) return m * p;
  // Reached if rounding in log10 or pow leaves raw just above 10 times p.
  return 10.0 * p;
}

bool WriteText(const std::filesystem::path& file, const std::string& text, std::string& error) {
  std::ofstream o(file, std::ios::binary | std::ios::trunc);
  // The flush makes a late failure, such as a full disk, show here instead of being lost when the
  // stream closes.
  if (!o || !o.write(text.data(), std::streamsize(text.size())) || !o.flush()) {
    error = fmt::format("--report {}: cannot be written: {}", file.string(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

RunReport::RunReport(engine::World& world, uint64_t seed) : world_(world), seed_(seed) {
  subs_.push_back(G::UnlockNewItem::OnExecute.Subscribe([this](G::UnlockNewItem& e) {
    // The name falls back in steps: the item's Id, then the name of the unlocked object, then the
    // word "item". An item with an empty Id takes the second step too.
    std::string what = e.item ? e.item->Id : std::string();
    if (what.empty()) what = e.itemUnlocked ? e.itemUnlocked->name() : "item";
    AddMark("unlock", what);
  }));
  // The manager and vending machine upgrades pass no shop and keep AddMark's default; the cashier
  // and worker events pass their shopIndex.
  subs_.push_back(G::ManagerUpgradeSpeed::OnExecute.Subscribe([this](auto&) { AddMark("upgrade", "manager speed"); }));
  subs_.push_back(
      G::ManagerUpgradeCapacity::OnExecute.Subscribe([this](auto&) { AddMark("upgrade", "manager capacity"); }));
  subs_.push_back(G::VendingMachineUpgradeCapacity::OnExecute.Subscribe(
      [this](auto&) { AddMark("upgrade", "vending machine capacity"); }));
  subs_.push_back(G::CashierUpgradeSpeed::OnExecute.Subscribe(
      [this](G::CashierUpgradeSpeed& e) { AddMark("upgrade", "cashier speed", e.shopIndex); }));
  subs_.push_back(G::WorkerUpgradeSpeed::OnExecute.Subscribe(
      [this](G::WorkerUpgradeSpeed& e) { AddMark("upgrade", "worker speed", e.shopIndex); }));
  subs_.push_back(G::WorkerUpgradeCapacity::OnExecute.Subscribe(
      [this](G::WorkerUpgradeCapacity& e) { AddMark("upgrade", "worker capacity", e.shopIndex); }));
  subs_.push_back(G::WorkerUpgradeHire::OnExecute.Subscribe(
      [this](G::WorkerUpgradeHire& e) { AddMark("hire", "worker", e.shopIndex); }));
  subs_.push_back(Tovaro::Mechanics::Customer::onLostToPatience.Subscribe([this](Tovaro::Mechanics::Customer& c) {
    if (&c.world() != &world_) return;  // another world's customer (tests run several)
    // Index 0 is the first minute: a loss at 125 s gives 125 / 60 = 2.08 and so index 2, the third
    // minute. The vector grows with zeros for the minutes skipped over.
    const size_t minute = size_t(std::max(0.0, world_.clock().time) / 60.0);
    if (lostByMinute_.size() <= minute) lostByMinute_.resize(minute + 1, 0);
    ++lostByMinute_[minute];
  }));
  subs_.push_back(G::TutorialStart::OnExecute.Subscribe([this](G::TutorialStart& e) {
    // Json splits this text at its first space to get the step and the id, so the prefix must stay
    // a single word followed by a space.
    AddMark("tutorial", "start " + (e.tutorialData ? e.tutorialData->Id : std::string()));
  }));
  subs_.push_back(G::TutorialFinish::OnExecute.Subscribe([this](G::TutorialFinish& e) {
    AddMark("tutorial", "finish " + (e.tutorialData ? e.tutorialData->Id : std::string()));
  }));
}

RunReport::~RunReport() = default;

// Game times to the millisecond: finer is noise from the float clock, and the file stays readable.
static double Ms(double t) { return std::round(t * 1000.0) / 1000.0; }

void RunReport::AddMark(std::string kind, std::string what, int shop) {
  marks_.push_back({Ms(world_.clock().time), std::move(kind), std::move(what), shop});
}

// Meant to run after each world step; between due times Sample returns before it does any costly
// work.
void RunReport::AfterStep() { Sample(false); }

// True once the run has gone at least kSampleSeconds past the last closed minute: with two minutes
// closed, from 120 s plus that interval. A shorter rest gets no row in the JSON and no bar in the
// chart.
bool RunReport::PartMinute() const { return gameSeconds_ >= double(minutes_.size()) * 60.0 + kSampleSeconds; }

// Takes one sample if it is due or forced. The schedule is moved past the current time at the end,
// so one long step yields a single sample and not a backlog.
void RunReport::Sample(bool force) {
  const double t = world_.clock().time;
  // The small tolerance accepts a clock that falls a hair short of the due time because it is a
  // sum of many float steps.
  if (!force && t + 1e-9 < nextSample_) return;
  const level::Summary s = level::Summarize(world_);
  gameSeconds_ = Ms(s.gameSeconds);
  frames_ = s.frames;
  // A forced sample in the same millisecond as the last one adds no second point. The stored times
  // are rounded, so the comparison rounds as well.
  if (money_.empty() || money_.back().first != Ms(t)) money_.emplace_back(Ms(t), s.money);
  // Minutes that ended since the last sample take the figures as they are now (a sample a second: at most a
  // second late).
  while (t + 1e-9 >= double(minutes_.size() + 1) * 60.0) {
    // If one sample crosses several minute ends, the first of those minutes takes all the
    // customers served since the last one closed and the others get 0, because the start count is
    // moved up right after each push.
    minutes_.push_back({int(minutes_.size()) + 1, s.money, s.customersServed - servedAtMinuteStart_});
    servedAtMinuteStart_ = s.customersServed;
  }
  lastServed_ = s.customersServed;
  // Negative means no sale yet. The time is that of the first sample that sees a customer served,
  // so it can be later than the sale itself.
  if (firstSale_ < 0.0 && s.customersServed > 0) firstSale_ = Ms(t);
  bool forSale = false;
  // Only locked zones with a price of 1 or more count as for sale; a free one does not hold up
  // completion.
  for (Tovaro::Mechanics::Unlockzone* z : world_.FindObjectsOfType<Tovaro::Mechanics::Unlockzone>())
    forSale = forSale || (!z->IsUnlocked() && z->Price() >= 1);
  // Completion is taken back when a new zone comes up for sale, so the final value is the start of
  // the last stretch with nothing left to buy. A world with no such zones counts as complete at
  // its first sample.
  if (forSale) floorComplete_ = -1.0;
  else if (floorComplete_ < 0.0) floorComplete_ = Ms(t);
  while (nextSample_ <= t + 1e-9) nextSample_ += kSampleSeconds;
}

// Formats what has been gathered without sampling, so call it after Sample(true) if the end of the
// run matters. Marks are sorted into four lists by kind, and anything that is not an unlock,
// upgrade or hire goes to the tutorial list.
std::string RunReport::Json() const {
  using nlohmann::json;
  json j;
  j["version"] = 1;
  j["seed"] = seed_;
  j["gameSeconds"] = gameSeconds_;
  j["frames"] = frames_;
  json unlocks = json::array(), upgrades = json::array(), hires = json::array(), tutorial = json::array();
  for (const Mark& m : marks_) {
    if (m.kind == "unlock") {
      unlocks.push_back({{"time", m.time}, {"item", m.what}});
    } else if (m.kind == "upgrade") {
      json u = {{"time", m.time}, {"upgrade", m.what}};
      // The key is left out for upgrades that belong to no shop, so a reader of the JSON must
      // treat it as optional.
      if (m.shop >= 0) u["shop"] = m.shop;
      upgrades.push_back(u);
    } else if (m.kind == "hire") {
      hires.push_back({{"time", m.time}, {"shop", m.shop}});
    } else {
      // "start a b" gives step "start" and id "a b", since just the first space splits. Without a
      // space the whole text is the step and the id is empty.
      const size_t sp = m.what.find(' ');
      tutorial.push_back({{"time", m.time}, {"step", m.what.substr(0, sp)},
                          {"id", sp == std::string::npos ? "" : m.what.substr(sp + 1)}});
    }
  }
  j["unlocks"] = unlocks;
  j["upgrades"] = upgrades;
  j["hires"] = hires;
  j["tutorial"] = tutorial;
  json money = json::array();
  // Each point becomes a two-element array of time and money.
  for (auto& [t, m] : money_) money.push_back({t, m});
  j["money"] = money;
  json minutes = json::array();
  // Minutes are numbered from 1 and the loss counts from 0, hence the minus 1.
  for (const Minute& m : minutes_)
    minutes.push_back({{"minute", m.minute},
                       {"money", m.money},
                       {"served", m.served},
                       {"lostToPatience", LostIn(size_t(m.minute - 1))}});
  // The part minute at the end, when the run did not stop on a minute.
  if (PartMinute() && !money_.empty())
    minutes.push_back({{"minute", int(minutes_.size()) + 1},
                       {"money", money_.back().second},
                       {"served", lastServed_ - servedAtMinuteStart_},
                       {"lostToPatience", LostIn(minutes_.size())}});
  j["minutes"] = minutes;
  // Null tells "did not happen" apart from a time of 0.
  j["firstSale"] = firstSale_ < 0.0 ? json(nullptr) : json(firstSale_);
  j["floorComplete"] = floorComplete_ < 0.0 ? json(nullptr) : json(floorComplete_);
  return j.dump(1) + "\n";
}

std::string RunReport::Html() const {
  // Chart area (pixels): the plots sit inside margins that hold the axis labels.
  constexpr double kW = 900, kH = 320, kLeft = 70, kRight = 20, kTop = 20, kBottom = 40;
  // The plot is 900 - 70 - 20 = 810 pixels wide and 320 - 20 - 40 = 260 high. Both charts share
  // this frame.
  const double pw = kW - kLeft - kRight, ph = kH - kTop - kBottom;
  // At least 1, as mMax is below, so an empty or very short run does not divide by zero when
  // scaled.
  const double tMax = std::max(gameSeconds_, 1.0);
  long long mMax = 1;
  for (auto& [t, m] : money_) mMax = std::max(mMax, m);
  auto x = [&](double t) { return kLeft + pw * t / tMax; };
  // SVG's y axis points down, so the value is turned over: no money sits at 280, the bottom of the
  // plot, and mMax at 20, the top.
  auto y = [&](double m) { return kTop + ph * (1.0 - m / double(mMax)); };

  std::string svg1 = fmt::format(R"(<svg width="{0}" height="{1}" viewBox="0 0 {0} {1}">)", kW, kH);
  svg1 += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" fill="#fafafa" stroke="#ccc"/>)", kLeft, kTop, pw, ph);
  const double mStep = NiceStep(double(mMax), 5);
  for (double m = 0; m <= double(mMax) + 1e-9; m += mStep)
    svg1 += fmt::format(R"(<line x1="{0}" x2="{1}" y1="{2:.1f}" y2="{2:.1f}" stroke="#e4e4e4"/><text x="{3}" y="{4:.1f}" font-size="11" text-anchor="end">{5}</text>)",
                        kLeft, kLeft + pw, y(m), kLeft - 6, y(m) + 4, (long long)m);
  // The step is chosen in minutes and turned back into seconds. A run of 600 s gives 10 / 10 = 1
  // minute, so 60 s; a run under a minute gets 0.1 minute, so 6 s.
  const double tStep = NiceStep(tMax / 60.0, 10) * 60.0;
  for (double t = 0; t <= tMax + 1e-9; t += tStep)
    svg1 += fmt::format(R"(<text x="{:.1f}" y="{}" font-size="11" text-anchor="middle">{} min</text>)", x(t),
                        kTop + ph + 16, t / 60.0);
  for (const Mark& m : marks_) {
    // Tutorial marks are left off the chart and appear in the event list below it.
    if (m.kind != "unlock" && m.kind != "upgrade" && m.kind != "hire") continue;
    const char* colour = m.kind == "unlock" ? "#2a9d3a" : m.kind == "hire" ? "#c77c02" : "#3060c0";
    svg1 += fmt::format(R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="{1}" y2="{2}" stroke="{3}" stroke-dasharray="4 3"><title>{4:.1f} s: {5} {6}</title></line>)",
                        x(m.time), kTop, kTop + ph, colour, m.time, m.kind, Escape(m.what));
  }
  std::string points;
  for (auto& [t, m] : money_) points += fmt::format("{:.1f},{:.1f} ", x(t), y(double(m)));
  svg1 += fmt::format(R"(<polyline fill="none" stroke="#d03030" stroke-width="2" points="{}"/>)", points);
  svg1 += fmt::format(R"(<text x="{}" y="{}" font-size="12">money</text></svg>)", kLeft, kTop - 6);

  // Customers served per minute, as bars, each with the customers lost that minute beside it.
  std::vector<int> served, lost;
  for (const Minute& m : minutes_) served.push_back(m.served);
  if (PartMinute()) served.push_back(lastServed_ - servedAtMinuteStart_);
  // Gives both vectors the same length, with the part minute last, so that one index serves the
  // two bars of a minute.
  for (size_t i = 0; i < served.size(); ++i) lost.push_back(LostIn(i));
  int sMax = 1;
  // One scale for both kinds of bar keeps their heights comparable.
  for (size_t i = 0; i < served.size(); ++i) sMax = std::max({sMax, served[i], lost[i]});
  std::string svg2 = fmt::format(R"(<svg width="{0}" height="{1}" viewBox="0 0 {0} {1}">)", kW, kH);
  svg2 += fmt::format(R"(<rect x="{}" y="{}" width="{}" height="{}" fill="#fafafa" stroke="#ccc"/>)", kLeft, kTop, pw, ph);
  const double sStep = NiceStep(sMax, 5);
  for (double s = 0; s <= sMax + 1e-9; s += sStep)
    svg2 += fmt::format(R"(<line x1="{0}" x2="{1}" y1="{2:.1f}" y2="{2:.1f}" stroke="#e4e4e4"/><text x="{3}" y="{4:.1f}" font-size="11" text-anchor="end">{5}</text>)",
                        kLeft, kLeft + pw, kTop + ph * (1 - s / sMax), kLeft - 6, kTop + ph * (1 - s / sMax) + 4, int(s));
  // The width of one minute's slot. With 10 minutes it is 81 pixels: the served bar starts at 8.1
  // and is 40.5 wide, and the lost bar follows at 48.6 with a width of 24.3.
  const double bw = served.empty() ? pw : pw / double(served.size());
  for (size_t i = 0; i < served.size(); ++i) {
    const double h = ph * served[i] / sMax;
    svg2 += fmt::format(R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="#3080c0"><title>minute {}: {} served</title></rect>)",
                        kLeft + bw * double(i) + bw * 0.1, kTop + ph - h, bw * 0.5, h, i + 1, served[i]);
    if (lost[i] > 0) {
      const double hl = ph * lost[i] / sMax;
      svg2 += fmt::format(R"(<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="#e07020"><title>minute {}: {} lost to patience</title></rect>)",
                          kLeft + bw * double(i) + bw * 0.6, kTop + ph - hl, bw * 0.3, hl, i + 1, lost[i]);
    }
    // Beyond 60 minutes the labels would run into each other, so every fifth is drawn: 1, 6, 11
    // and so on.
    if (served.size() <= 60 || i % 5 == 0)
      svg2 += fmt::format(R"(<text x="{:.1f}" y="{}" font-size="11" text-anchor="middle">{}</text>)",
                          kLeft + bw * (double(i) + 0.5), kTop + ph + 16, i + 1);
  }
  svg2 += fmt::format(R"(<text x="{}" y="{}" font-size="12">customers per minute: <tspan fill="#3080c0">served</tspan>, <tspan fill="#e07020">lost to patience</tspan></text></svg>)", kLeft, kTop - 6);

  std::string list = marks_.empty() ? "<li>none</li>\n" : "";
  for (const Mark& m : marks_)
    list += fmt::format("<li>{:.1f} s &mdash; {} {}{}</li>\n", m.time, m.kind, Escape(m.what),
                        m.shop >= 0 ? fmt::format(" (shop {})", m.shop) : "");
  // The page is a format string, so the braces of the CSS are doubled. The charts and the list go
  // in as arguments and are not scanned for braces themselves.
  return fmt::format(R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>shopgame run report</title>
<style>body{{font-family:sans-serif;margin:20px;color:#222}} .key span{{margin-right:16px}}</style></head>
<body>
<h1>Run report</h1>
<p>Seed {}, {:.1f} s of game time, {} frames.</p>
<p class="key"><span style="color:#d03030">&#9644; money</span><span style="color:#2a9d3a">&#9474; unlock</span><span style="color:#3060c0">&#9474; upgrade</span><span style="color:#c77c02">&#9474; hire</span></p>
{}
{}
<h2>Events</h2>
<ul>
{}</ul>
</body></html>
)",
                     seed_, gameSeconds_, frames_, svg1, svg2, list);
}

bool RunReport::Write(const std::filesystem::path& file, std::string& error) {
  // Brings in whatever happened since the last scheduled sample and closes a minute that has just
  // ended. It has to come before both formatters run.
  Sample(true);
  // The JSON goes first, and if it fails the chart is not tried, so error describes the first
  // failure. For run.json the chart is run.json.html; if just the chart fails, the JSON stays on
  // disk.
  return WriteText(file, Json(), error) && WriteText(file.string() + ".html", Html(), error);
}

}  // namespace app
