// Walking a data set the way the application reads a result: First, then
// every field as text, then Next until Eof. Compared with walking the same
// texts held in a std::vector of rows of std::string, the floor any row
// container can reach.
//
//   build/bench/datasets/dataset_walk_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/date_time.h"
#include "datasets/engine/link_dataset.h"

namespace hourglide {
namespace {

constexpr int kRows = 100000;

// A week of time entries: employee, date, client, project, hours, comment.
TLinkDataSet& TimeEntries() {
  static TLinkDataSet* ds = [] {
    auto* d = new TLinkDataSet("EmployeeTime");
    d->AddFieldDefinition("EmployeeID", ftString, 10);
    d->AddFieldDefinition("Date", ftDate, 0);
    d->AddFieldDefinition("ClientID", ftString, 10);
    d->AddFieldDefinition("ProjectID", ftString, 10);
    d->AddFieldDefinition("Hours", ftFloat, 0);
    d->AddFieldDefinition("Comments", ftString, 40);
    d->Open();
    const TDateTime monday = EncodeDate(2004, 1, 5);
    for (int i = 0; i < kRows; ++i) {
      d->AppendRecord({"E" + std::to_string(i % 250), Variant::FromDateTime(monday + i % 7),
                       "C" + std::to_string(i % 40), "P" + std::to_string(i % 120), (i % 17) * 0.5,
                       i % 3 ? Variant("worked on item " + std::to_string(i)) : Variant()});
    }
    return d;
  }();
  return *ds;
}

std::vector<std::vector<std::string>>& TimeEntryTexts() {
  static std::vector<std::vector<std::string>>* rows = [] {
    auto* r = new std::vector<std::vector<std::string>>;
    TLinkDataSet& ds = TimeEntries();
    r->reserve(kRows);
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::vector<std::string> row;
      for (TField* f : ds.Fields()) row.push_back(f->AsString());
      r->push_back(std::move(row));
    }
    return r;
  }();
  return *rows;
}

void BM_DataSetWalk(benchmark::State& state) {
  TLinkDataSet& ds = TimeEntries();
  const std::vector<TField*> fields = ds.Fields();
  for (auto _ : state) {
    size_t total = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
      for (TField* f : fields) total += f->AsString().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataSetWalk)->Unit(benchmark::kMillisecond);

// The application's own pattern: FieldByName on every row.
void BM_DataSetWalkByName(benchmark::State& state) {
  TLinkDataSet& ds = TimeEntries();
  static const char* const names[] = {"EmployeeID", "Date", "ClientID", "ProjectID", "Hours", "Comments"};
  for (auto _ : state) {
    size_t total = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
      for (const char* name : names) total += ds.FieldByName(name).AsString().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataSetWalkByName)->Unit(benchmark::kMillisecond);

void BM_VectorWalk(benchmark::State& state) {
  const std::vector<std::vector<std::string>>& rows = TimeEntryTexts();
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& row : rows)
      for (const std::string& value : row) {
        std::string text = value;  // the data set hands out a copy too
        total += text.size();
      }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_VectorWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hourglide

BENCHMARK_MAIN();
