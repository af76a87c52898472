/* Times whole commands against each other, interleaved in one driver.
 *
 *   compare RUNS INPUT NAME COMMAND [ARG ...] [-- NAME COMMAND [ARG ...]] ...
 *
 * Each round runs every command once, in an order that rotates from round
 * to round, each with standard input from INPUT (opened anew), standard
 * output and error to /dev/null, in a new session with no controlling
 * terminal. Prints one line a command: its name, the median wall seconds
 * from spawn to reaping, its largest peak resident size in KiB, and the
 * median over rounds of its time divided by the first command's in the
 * same round. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { kMaxCommands = 8 };

struct Command {
  const char *name;
  char **argv;
  double *seconds;
  long peakKib;
};

static int byValue(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return (x > y) - (x < y);
}

static double median(double *values, int count) {
  qsort(values, (size_t)count, sizeof *values, byValue);
  return count % 2 ? values[count / 2]
                   : (values[count / 2 - 1] + values[count / 2]) / 2;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* One run of command; returns its wall seconds, or -1 if it could not run. */
static double runOnce(struct Command *command, const char *input) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  const double start = now();
  pid_t pid;
  const int failed = posix_spawnp(&pid, command->argv[0], &files, &attributes,
                                  command->argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failed) return -1;
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  const double seconds = now() - start;
  if (usage.ru_maxrss > command->peakKib) command->peakKib = usage.ru_maxrss;
  return seconds;
}

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: compare RUNS INPUT NAME COMMAND [ARG ...] "
                    "[-- NAME COMMAND [ARG ...]] ...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char *input = argv[2];
  struct Command commands[kMaxCommands];
  int count = 0;
  for (int i = 3; i < argc && count < kMaxCommands;) {
    struct Command *c = &commands[count++];
    c->name = argv[i++];
    c->argv = &argv[i];
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
    if (i < argc) argv[i++] = NULL;
    c->seconds = calloc((size_t)runs, sizeof *c->seconds);
    c->peakKib = 0;
  }
  if (runs < 1) return 2;
  for (int k = 0; k < count; ++k) {
    if (commands[k].argv[0] == NULL) return 2;
  }

  double *ratios = calloc((size_t)runs * (size_t)count, sizeof *ratios);
  for (int round = 0; round < runs; ++round) {
    for (int k = 0; k < count; ++k) {
      struct Command *c = &commands[(round + k) % count];
      const double seconds = runOnce(c, input);
      if (seconds < 0) {
        fprintf(stderr, "compare: cannot run %s\n", c->argv[0]);
        return 1;
      }
      c->seconds[round] = seconds;
    }
    for (int k = 0; k < count; ++k) {
      ratios[k * runs + round] =
          commands[k].seconds[round] / commands[0].seconds[round];
    }
  }
  for (int k = 0; k < count; ++k) {
    printf("%s %.6f %ld %.3f\n", commands[k].name,
           median(commands[k].seconds, runs), commands[k].peakKib,
           median(&ratios[k * runs], runs));
  }
  return 0;
}
