/* A program that does nothing, linked statically: the time to start it is what creating a process
   costs on the machine, without the dynamic loader. */
int main(void) {
  return 0;
}
