// root_display_demo: a small program with a live display for the browser test.
// It makes two canvases (a divided one with a histogram and a graph, and one
// whose name and title hold HTML) and prints "running". After a line on
// standard input (or its end) it fills the histogram in ten updates, fits it,
// prints "updated", and runs the event loop until the page's Quit; then it
// prints "finished". The application prints "display: http://HOST:PORT/".
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "TApplication.h"
#include "TCanvas.h"
#include "TF1.h"
#include "TGraph.h"
#include "TH1F.h"
#include "TSystem.h"

namespace {

double gaussian(double* x, double* p) {
  double u = (x[0] - p[1]) / p[2];
  return p[0] * std::exp(-0.5 * u * u);
}

void say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

int runDemo(int argc, char** argv) {
  TApplication app("demo", &argc, argv);

  TCanvas monitor("monitor", "Monitor canvas", 1);
  monitor.Divide(2, 1);
  monitor.cd(1);
  TH1F spectrum("spectrum", "Charge spectrum;charge;events", 60, -3, 3);
  spectrum.SetFillColor(3);
  spectrum.Draw();
  monitor.cd(2);
  TGraph wave(200);
  for (int i = 0; i < 200; ++i) wave.SetPoint(i, 4.0 * i, 100 * std::sin(i / 15.0));
  wave.SetTitle("Ch 3");
  wave.SetLineColor(kBlue);
  wave.Draw("AL");
  monitor.Update();

  TCanvas hostile("<img src=x onerror=alert(1)>", "<script>window.injected=1</script>", 2);
  TH1F flat("flat", "<b>flat</b>", 10, 0, 10);
  for (int i = 0; i < 10; ++i) flat.Fill(i + 0.5, i + 1);
  flat.Draw();
  hostile.Update();
  say("running");

  std::string line;
  std::getline(std::cin, line);
  // Ten updates, as a monitor makes them while data flow.
  int n = 0;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 100; ++i, ++n)
      spectrum.Fill(std::sin(n * 12.9898) * std::cos(n * 0.7) * 2.5);
    monitor.cd(1);
    gPad->Modified();
    monitor.Update();
    gSystem->ProcessEvents();
    gSystem->Sleep(100);
  }
  TF1 fit("fit", gaussian, -3, 3, 3);
  fit.SetParameters(30, 0, 1);
  monitor.cd(1);
  spectrum.Fit(&fit, "Q");
  monitor.Update();
  say("updated");

  app.Run(kTRUE);
  say("finished");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runDemo(argc, argv);
}
