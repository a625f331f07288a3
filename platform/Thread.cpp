// The thread object behind the notification threads.
