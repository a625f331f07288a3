// Running a piece of a test as an ordinary user, so that permission checks apply even under root.
#pragma once

#include <functional>
#include <string>

// Runs Body in a forked child and returns what it returned (or what went wrong with the child).
// For steps that must not touch this process, such as joining a private mount namespace.
std::string RunInChild(const std::function<std::string()>& Body);

// Root passes every permission check, so as root Body runs in a forked child that has dropped to
// "nobody" (uid and gid 65534, no supplementary groups); otherwise it runs here and now. Returns
// what Body returned. Body must report through its result: assertions in the child are lost.
std::string RunAsOrdinaryUser(const std::function<std::string()>& Body);

// As root, hands Path and everything below it to that same user, so that its files behave as an
// ordinary user's own; otherwise does nothing.
void GiveToOrdinaryUser(const std::string& Path);
